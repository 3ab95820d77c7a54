/*
 * Checks the application shell's pieces one at a time. These are the application menu and its key
 * lookups, the shared application object turning the Quit action into an SDL quit event, documents
 * posted after launch reaching the engine through zplSendIPC, and the open-file message. The rest
 * cover UTF-16 range splicing, UTF-8 conversion, reading a bundle name from a property list, and
 * the exit-poll address. The SDL tests share process-wide state (the shared application, its
 * delegate, g_UserPath, zplSendIPC), so each starts SDL with SdlMainInit, puts every global back
 * and ends with SdlQuit.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LauncherHarness.h"
#include "app/Bootstrap.h"
#include "app/ReplaceSubString.h"
#include "events/PlatformEvents.h"
#include "launcher/HostServices.h"
#include "platform/appshell/Bundle.h"
#include "run/UninstallFlow.h"
#include "support/NonRegularPaths.h"
#include "support/ScratchFolder.h"

namespace {

using appshell::UString;

TEST(ApplicationMenu, HoldsTheItemsActionsAndKeysInOrder) {
  const auto menu = MakeApplicationMenu("Game");
  struct Row {
    const char* title;
    const char* action;
    const char* key;
    unsigned modifiers;
    bool separator;
  } expected[] = {
      {"Hide Game", "hide:", "h", appshell::kCommandKey, false},
      {"Hide Others", "hideOtherApplications:", "h", appshell::kCommandKey | appshell::kOptionKey, false},
      {"Show All", "unhideAllApplications:", "", appshell::kCommandKey, false},
      {"", "", "", 0, true},
      {"Quit Game", "terminate:", "q", appshell::kCommandKey, false},
  };
  ASSERT_EQ(menu->items().size(), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    const auto& item = *menu->items()[k];
    EXPECT_EQ(item.title, expected[k].title);
    EXPECT_EQ(item.action, expected[k].action);
    EXPECT_EQ(item.keyEquivalent, expected[k].key);
    EXPECT_EQ(item.separator, expected[k].separator);
    if (!item.separator) {
      EXPECT_EQ(item.keyModifiers, expected[k].modifiers) << item.title;
    }
  }
  // The lookup matches the key and the whole modifier set together: "h" with Command and Option
  // finds Hide Others, not Hide Game, which has Command alone.
  EXPECT_EQ(menu->itemForKeyEquivalent("q", appshell::kCommandKey)->action, "terminate:");
  EXPECT_EQ(menu->itemForKeyEquivalent("h", appshell::kCommandKey | appshell::kOptionKey)->title,
            "Hide Others");
}

// One shared object serves before and after SDL starts. After SdlMainInit the Quit item's action
// queues exactly one SDL_QUIT, hide: is accepted without queuing anything, and an unknown action
// gives false; the final empty poll shows neither left an event.
TEST(ApplicationObject, QuitItemBecomesAnSdlQuitEvent) {
  SDLApplication* app = SDLApplication::sharedApplication();
  // Without SDL running there is no queue, and the Quit item does nothing.
  EXPECT_TRUE(app->sendAction("terminate:", nullptr));
  ASSERT_EQ(SdlMainInit(), 1) << SDL_GetError();
  EXPECT_EQ(app, SDLApplication::sharedApplication());
  const auto menu = MakeApplicationMenu("Game");
  const appshell::MenuItem* quit = menu->itemForKeyEquivalent("q", appshell::kCommandKey);
  ASSERT_NE(quit, nullptr);
  EXPECT_TRUE(app->sendAction(quit->action, nullptr));
  SDL_Event event;
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_QUIT);
  EXPECT_TRUE(app->sendAction("hide:", nullptr));
  EXPECT_FALSE(app->sendAction("nonsense:", nullptr));
  EXPECT_EQ(SDL_PollEvent(&event), 0);
  SdlQuit();
}

// EngineTakes is installed as zplSendIPC, so what it receives is kept at namespace scope; it
// returns 0 for every message.
std::vector<std::string> s_engineGot;
int EngineTakes(const char* message) {
  s_engineGot.push_back(message);
  return 0;
}

// Documents opened after launch reach the engine only when it looks at SDL's
// events on the thread that runs the game, and only while an engine exists.
TEST(PlatformEvents, DocumentsReachTheEngineWhenItLooksAtItsEventsOnTheGameThread) {
  SDLApplication* app = SDLApplication::sharedApplication();
  SDLMain delegate;
  app->setDelegate(&delegate);
  ASSERT_EQ(SdlMainInit(), 1) << SDL_GetError();
  harness::TempDir logDir;  // SendIPC logs what it hands on
  snprintf(g_UserPath, sizeof g_UserPath, "%s/", logDir.path().c_str());
  zplSendIPC = EngineTakes;
  s_engineGot.clear();
  SDL_Event event;
  auto poll = [&] { SDL_PollEvent(&event); };
  auto pump = [] { SDL_PumpEvents(); };
  auto pumpElsewhere = [] { std::thread([] { SDL_PumpEvents(); }).join(); };
  // SDL_WaitEvent returns with the event pushed here; the document went first.
  auto wait = [&] {
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    EXPECT_EQ(SDL_WaitEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_USEREVENT);
  };
  // Each row posts the next numbered document, then looks at events its own way. Doc 0 is posted
  // with no engine, and nothing arrives. With the engine on, doc 1 and a poll deliver both 0 and
  // 1. Doc 2, pumped from another thread, stays held. A pump here delivers 2 and 3, and the wait
  // delivers 4.
  struct Row {
    const char* what;
    bool engine;
    std::function<void()> look;
    std::vector<std::string> got;  // everything the engine has received after the row
  } rows[] = {
      {"no engine yet", false, poll, {}},
      {"poll", true, poll, {"OpenFile|/docs/0", "OpenFile|/docs/1"}},
      {"another thread", true, pumpElsewhere, {"OpenFile|/docs/0", "OpenFile|/docs/1"}},
      {"pump", true, pump, {"OpenFile|/docs/0", "OpenFile|/docs/1", "OpenFile|/docs/2", "OpenFile|/docs/3"}},
      {"wait",
       true,
       wait,
       {"OpenFile|/docs/0", "OpenFile|/docs/1", "OpenFile|/docs/2", "OpenFile|/docs/3", "OpenFile|/docs/4"}},
  };
  int next = 0;
  for (const Row& row : rows) {
    SetEngineTakesEvents(row.engine);
    app->postOpenDocument(appshell::UStringFromUtf8("/docs/" + std::to_string(next++)));
    row.look();
    EXPECT_EQ(s_engineGot, row.got) << row.what;
  }
  // The globals are undone in reverse order of setup: no engine, no zplSendIPC, the log closed
  // before g_UserPath is emptied, then the delegate, then SDL.
  SetEngineTakesEvents(false);
  zplSendIPC = nullptr;
  CloseLog();
  g_UserPath[0] = '\0';
  app->setDelegate(nullptr);
  SdlQuit();
}

// The buffer is 256 bytes: the 9-byte "OpenFile|" prefix, at most 246 path bytes and the
// terminating zero. A 300-byte path keeps its first 246 bytes, and an empty path leaves only the
// prefix.
TEST(OpenFileMessage, CarriesThePathAsUtf8CutTo246Bytes) {
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"/tmp/a b.txt", "OpenFile|/tmp/a b.txt"},
      {"/tmp/caf\xC3\xA9", "OpenFile|/tmp/caf\xC3\xA9"},
      {std::string(300, 'p'), "OpenFile|" + std::string(246, 'p')},
      {"", "OpenFile|"},
  };
  for (const Case& c : cases) {
    char out[256];
    MakeOpenFileMessage(appshell::UStringFromUtf8(c.path), out);
    EXPECT_EQ(std::string(out), c.message);
  }
}

// Ranges count UTF-16 units, and the emoji spends two of them, so {1, 3} covers it and the
// character before it. A range that starts or ends past the string, or whose end overflows size_t,
// yields an empty string rather than a partial splice.
TEST(ReplaceSubString, SplicesTheReplacementIntoTheRange) {
  struct Case {
    std::u16string receiver;
    appshell::Range range;
    std::u16string replacement;
    std::u16string expected;
  } cases[] = {
      {u"hello world", {6, 5}, u"there", u"hello there"},
      {u"hello", {0, 0}, u">", u">hello"},
      {u"hello", {5, 0}, u"!", u"hello!"},
      {u"hello", {1, 3}, u"", u"ho"},
      {u"a\u00e9\U0001F600b", {1, 3}, u"-", u"a-b"},
      {u"hello", {4, 2}, u"x", u""},           // reaches past the end
      {u"hello", {6, 0}, u"x", u""},           // starts past the end
      {u"hello", {1, size_t(-1)}, u"x", u""},  // length overflows
  };
  for (const Case& c : cases)
    EXPECT_EQ(stringByReplacingRange(c.receiver, c.range, c.replacement), c.expected);
}

TEST(UString, RoundTripsUtf8AndReplacesBrokenSequences) {
  // The text holds a sequence of each UTF-8 length, one to four bytes, between plain letters, so
  // the round trip covers all of them.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  EXPECT_EQ(appshell::Utf8FromUString(appshell::UStringFromUtf8(text)), text);
  EXPECT_EQ(appshell::UStringFromUtf8("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(appshell::UStringFromUtf8("\xC0\x80"), u"\uFFFD");        // overlong
  EXPECT_EQ(appshell::UStringFromUtf8("\xED\xA0\x80x"), u"\uFFFDx");  // surrogate
  // A lone high surrogate going the other way becomes the replacement character's three UTF-8
  // bytes, and the letter after it is kept.
  EXPECT_EQ(appshell::Utf8FromUString(u"\xD800x"), "\xEF\xBF\xBDx");
}

// Only a string value counts: an integer value, a missing key, bytes that are no property list and
// a missing file all give the empty string.
TEST(BundleInfo, ReadsTheBundleNameFromAPropertyList) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>CFBundleName</key><string>Marsh Game</string><key>Other</key><integer>3</integer></dict></plist>";
  EXPECT_EQ(appshell::InfoStringFromBytes(xml.data(), xml.size(), "CFBundleName"), "Marsh Game");
  EXPECT_EQ(appshell::InfoStringFromBytes(xml.data(), xml.size(), "Other"), "");
  EXPECT_EQ(appshell::InfoStringFromBytes(xml.data(), xml.size(), "Missing"), "");
  EXPECT_EQ(appshell::InfoStringFromBytes("garbage", 7, "CFBundleName"), "");
  EXPECT_EQ(appshell::InfoStringFromFile("/nonexistent/Info.plist", "CFBundleName"), "");
  // A zero byte inside the text ends the name, and nothing else.
  const std::string zero =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>CFBundleName</key><string>Marsh" +
      std::string(1, '\0') + " Game</string></dict></plist>";
  EXPECT_EQ(appshell::InfoStringFromBytes(zero.data(), zero.size(), "CFBundleName"), "Marsh");
}

// A game's start reads its Info.plist: whatever stands there instead of a
// property list gives no value at once, as a missing file does.
TEST(BundleInfo, WhatIsNotARegularFileGivesNoValueAtOnce) {
  // Each non-regular path from MakePaths is read under a check that the call returns; name starts
  // as "unset", so the empty result shows the call finished and assigned it.
  testsupport::ScratchFolder dir("bundle-info");
  const std::vector<nonregular::Path> paths = nonregular::MakePaths(dir.path());
  ASSERT_FALSE(paths.empty());
  for (const nonregular::Path& p : paths) {
    SCOPED_TRACE(p.what);
    std::string name = "unset";
    EXPECT_TRUE(nonregular::ReturnsWithoutBlocking(
        [&] { name = appshell::InfoStringFromFile(p.path, "CFBundleName"); }, paths[0].path));
    EXPECT_EQ(name, "");
  }
}

// The identifier is percent-encoded byte by byte, space, ampersand and equals sign included, so it
// stays one From value; the build is printed as a signed decimal, -1 included.
TEST(ExitPoll, AddressCarriesTheIdentifierAsOneQueryValue) {
  char out[1024];
  MakeExitPollAddress("marsh", 1234, out, sizeof out);
  EXPECT_STREQ(out, "http://www.qmworks.example/uninstallpoll.html?From=marsh&Build=1234");
  MakeExitPollAddress("a b&c=\xC3\xA9", -1, out, sizeof out);
  EXPECT_STREQ(out, "http://www.qmworks.example/uninstallpoll.html?From=a%20b%26c%3D%C3%A9&Build=-1");
}

}  // namespace
