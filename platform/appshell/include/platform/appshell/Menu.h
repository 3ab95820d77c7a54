#pragma once

#include <memory>
#include <string>
#include <vector>

namespace appshell {

// Modifier keys of a key equivalent.
enum KeyModifier : unsigned {
  kCommandKey = 1u << 0,
  kOptionKey = 1u << 1,
};

class Menu;

// One entry of a menu: a title, the action it sends (a selector name such as
// "terminate:") and its key equivalent, or a separator.  An item may own a
// submenu.
struct MenuItem {
  std::string title;
  std::string action;
  std::string keyEquivalent;
  unsigned keyModifiers = kCommandKey;
  bool separator = false;
  std::unique_ptr<Menu> submenu;
};

// A menu is data: its items in order.  Nothing is drawn on this platform; the
// application object dispatches the items' actions.
class Menu {
 public:
  explicit Menu(std::string title = std::string()) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  MenuItem& addItem(std::string title, std::string action, std::string keyEquivalent);
  MenuItem& addSeparator();
  MenuItem& addSubmenuItem(std::unique_ptr<Menu> submenu);

  const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }
  // The item whose key equivalent and modifiers match, or null.
  const MenuItem* itemForKeyEquivalent(const std::string& key, unsigned modifiers) const;

 private:
  std::string title_;
  std::vector<std::unique_ptr<MenuItem>> items_;
};

}  // namespace appshell
