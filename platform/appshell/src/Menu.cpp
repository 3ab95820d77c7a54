/*
 * Builds menus as owned lists of items and searches them for key equivalents. Each add method
 * appends one item and returns a reference that stays valid as more are added, because items live
 * behind unique_ptr.
 */
#include "platform/appshell/Menu.h"

namespace appshell {

MenuItem& Menu::addItem(std::string title, std::string action, std::string keyEquivalent) {
  auto item = std::make_unique<MenuItem>();
  item->title = std::move(title);
  item->action = std::move(action);
  item->keyEquivalent = std::move(keyEquivalent);
  items_.push_back(std::move(item));
  return *items_.back();
}

MenuItem& Menu::addSeparator() {
  auto item = std::make_unique<MenuItem>();
  item->separator = true;
  // Separators carry no modifiers, unlike the Command default.
  item->keyModifiers = 0;
  items_.push_back(std::move(item));
  return *items_.back();
}

MenuItem& Menu::addSubmenuItem(std::unique_ptr<Menu> submenu) {
  MenuItem& item = addItem(std::string(), std::string(), std::string());
  item.submenu = std::move(submenu);
  return item;
}

const MenuItem* Menu::itemForKeyEquivalent(const std::string& key, unsigned modifiers) const {
  for (const auto& item : items_) {
    if (!item->separator && !item->keyEquivalent.empty() && item->keyEquivalent == key &&
        item->keyModifiers == modifiers)
      return item.get();
    // Depth first: a submenu is searched before the items after it, so the first match in menu
    // order wins.
    if (item->submenu) {
      if (const MenuItem* found = item->submenu->itemForKeyEquivalent(key, modifiers)) return found;
    }
  }
  return nullptr;
}

}  // namespace appshell
