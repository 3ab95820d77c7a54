// The sample game as a player installs it: its Debian package and archive,
// made once through the package (cpack in the sample's build folder), checked
// with Debian's own tools, and run.  The package's contents are unpacked into
// a scratch folder owned by root and bound into place in a bwrap sandbox (the
// machine is not changed), where ordinary users start the game from
// /usr/games: in a Flatpak-like sandbox, two at once, and to uninstall.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "BundleRun.h"
#include "PackageFixture.h"
#include "support/ChildRun.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

const char kIdentifier[] = "com.qmworks.SampleGame";
const char kCommand[] = "samplegame";
const char kVersion[] = SAMPLEGAME_VERSION;
const char kBundleFolder[] = "/usr/lib/games/com.qmworks.SampleGame/SampleGame.app";
const char kDataFolder[] = "Library/Application Support/Quillmarsh/SampleGame";
// Players without an entry in the password database, as in a fresh sandbox.
constexpr uid_t kPlayerA = 60001;
constexpr uid_t kPlayerB = 60002;

std::string Architecture() {
  bundle::Result arch = package::Tool({"dpkg", "--print-architecture"});
  std::string text = arch.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A player in a sandbox: the package's files bound where dpkg would put
// them, the rest of the system read-only, an empty home of their own, a /tmp
// that players of one test share, no network and no XDG_RUNTIME_DIR.
struct Sandbox {
  fs::path root;       // the unpacked package
  fs::path sharedTmp;  // bound as /tmp
  bool ownProcesses = false;
};

// Binds `source` as parent/name.  Where the system has no such folder (and a
// read-only root allows none to be made), parent becomes a tmpfs that shows
// everything parent held, and name beside it.
void MountInto(std::vector<std::string>* args, const fs::path& parent, const std::string& name,
               const fs::path& source) {
  if (!fs::exists(parent / name)) {
    args->insert(args->end(), {"--tmpfs", parent.string()});
    for (const auto& entry : fs::directory_iterator(parent)) {
      const std::string target = entry.path().string();
      if (entry.is_symlink()) {
        args->insert(args->end(), {"--symlink", fs::read_symlink(entry.path()).string(), target});
      } else {
        args->insert(args->end(), {"--ro-bind", target, target});
      }
    }
  }
  // Bound writable: only the files' owner (root) keeps the player out.
  args->insert(args->end(), {"--bind", source.string(), (parent / name).string()});
  if (!fs::exists(parent / name)) args->insert(args->end(), {"--remount-ro", parent.string()});
}

testsupport::ChildOptions PlayerRun(const Sandbox& box, uid_t player, const fs::path& home,
                                    const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
  MountInto(&argv, "/usr", "games", box.root / "usr/games");
  MountInto(&argv, "/usr/lib", "games", box.root / "usr/lib/games");
  argv.insert(argv.end(), {"--tmpfs", "/home", "--bind", home.string(), "/home/player", "--bind",
                           box.sharedTmp.string(), "/tmp", "--unshare-net", "--unshare-ipc",
                           "--die-with-parent", "--chdir", "/home/player", "--clearenv"});
  if (box.ownProcesses) argv.push_back("--unshare-pid");
  std::map<std::string, std::string> all = {
      {"HOME", "/home/player"},
      {"PATH", "/usr/games:/usr/bin:/bin"},
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_AUDIODRIVER", "disk"},
      {"SDL_DISKAUDIOFILE", "/home/player/mixer.raw"},
      {"SDL_DISKAUDIODELAY", "30"},
      {"TUNEBOX_AUDIO_DRIVER", "file"},
      {"TUNEBOX_AUDIO_FILE", "/home/player/music.wav"},
  };
  // A sanitizer build's options reach the game too.  A suppressions file
  // they name is bound in under /home, since the sandbox's own /tmp hides a
  // checkout that lives there.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::string options = value;
    const std::string key = "suppressions=";
    const size_t at = options.find(key);
    if (at != std::string::npos) {
      const size_t from = at + key.size(), to = std::min(options.find(':', from), options.size());
      const std::string inside = std::string("/home/") + name + ".supp";
      argv.insert(argv.end(), {"--ro-bind", options.substr(from, to - from), inside});
      options.replace(from, to - from, inside);
    }
    all[name] = options;
  }
  for (const auto& [name, value] : env) all[name] = value;
  for (const auto& [name, value] : all) argv.insert(argv.end(), {"--setenv", name, value});
  const std::string id = std::to_string(player);
  argv.insert(argv.end(), {"--", "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", kCommand});
  argv.insert(argv.end(), args.begin(), args.end());

  testsupport::ChildOptions options;
  options.program = "bwrap";
  options.argv = argv;
  options.streams = testsupport::ChildOptions::Streams::kMerged;
  options.timeoutMs = 120000;
  return options;
}

fs::path PlayerHome(const fs::path& scratch, const std::string& name, uid_t player) {
  const fs::path home = scratch / name;
  fs::create_directories(home);
  EXPECT_EQ(chown(home.c_str(), player, player), 0);
  return home;
}

std::string GameLog(const fs::path& home) {
  return ReadFile(home / kDataFolder / "SampleGame.txt");
}

// Waits until the game's log shows it playing, or its process has ended.
bool WaitUntilPlaying(const fs::path& home, int pid) {
  for (int i = 0; i < 600; ++i) {
    if (Contains(GameLog(home), "[main] Running")) return true;
    siginfo_t info = {};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Everything under a folder, relative; folders end in "/".
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    entries.push_back(fs::relative(item.path(), folder).string() + (item.is_directory() ? "/" : ""));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class GamePackage : public ::testing::Test {
 protected:
  // One cpack for the whole program: it makes both files.
  static void SetUpTestSuite() {
    s_Scratch = new bundle::TempDir();
    const fs::path out = s_Scratch->path() / "packages";
    const fs::path build = fs::path(std::getenv("GAMESHELL_BINARY_DIR")) / "examples/sample-engine";
    s_Made = package::Tool({"cpack", "--config", (build / "CPackConfig.cmake").string(), "-B", out.string()});
    s_Deb = out / (std::string(kCommand) + "_" + kVersion + "_" + Architecture() + ".deb");
    s_Archive = out / (std::string("SampleGame-") + kVersion + "-linux-" + SAMPLEGAME_PROCESSOR + ".tar.gz");
    s_Root = s_Scratch->path() / "root";
    s_Unpacked = package::Tool({"dpkg-deb", "-x", s_Deb.string(), s_Root.string()});
  }
  static void TearDownTestSuite() {
    delete s_Scratch;
    s_Scratch = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(s_Made.exitStatus, 0) << s_Made.output;
    ASSERT_TRUE(fs::exists(s_Deb)) << s_Made.output;
    ASSERT_EQ(s_Unpacked.exitStatus, 0) << s_Unpacked.output;
  }

  // Other users' processes are started through setpriv, which only root may.
  static bool CanStartOtherUsers() { return geteuid() == 0; }

  Sandbox MakeSandbox(const fs::path& scratch, bool ownProcesses) {
    Sandbox box{s_Root, scratch / "tmp", ownProcesses};
    fs::create_directories(box.sharedTmp);
    fs::permissions(box.sharedTmp, fs::perms::all | fs::perms::sticky_bit);
    return box;
  }

  static bundle::TempDir* s_Scratch;
  static bundle::Result s_Made, s_Unpacked;
  static fs::path s_Deb, s_Archive, s_Root;
};

bundle::TempDir* GamePackage::s_Scratch = nullptr;
bundle::Result GamePackage::s_Made, GamePackage::s_Unpacked;
fs::path GamePackage::s_Deb, GamePackage::s_Archive, GamePackage::s_Root;

TEST_F(GamePackage, DebianToolsFindNothingToComplainAbout) {
  bundle::Result lint = package::Tool({"lintian", "--fail-on", "error,warning", s_Deb.string()});
  EXPECT_EQ(lint.exitStatus, 0) << lint.output;
  for (const std::string& line : Lines(lint.output)) {
    EXPECT_FALSE(line.rfind("E:", 0) == 0 || line.rfind("W:", 0) == 0) << line;
  }
  const fs::path metainfo = s_Root / "usr/share/metainfo" / (std::string(kIdentifier) + ".metainfo.xml");
  bundle::Result appstream = package::Tool({"appstreamcli", "validate", "--no-net", metainfo.string()});
  EXPECT_EQ(appstream.exitStatus, 0) << appstream.output;
  const fs::path entry = s_Root / "usr/share/applications" / (std::string(kIdentifier) + ".desktop");
  bundle::Result desktop = package::Tool({"desktop-file-validate", entry.string()});
  EXPECT_EQ(desktop.exitStatus, 0) << desktop.output;
  EXPECT_EQ(desktop.output, "");
}

TEST_F(GamePackage, HoldsTheBundleTheCommandAndWhatTheDesktopShows) {
  bundle::Result listing = package::Tool({"dpkg-deb", "-c", s_Deb.string()});
  ASSERT_EQ(listing.exitStatus, 0) << listing.output;
  std::map<std::string, std::string> files;  // path -> "mode owner"
  std::string link;
  const std::regex row(R"(^(\S+) (\S+) +\d+ \S+ \S+ \.(/\S+?)(?: -> (\S+))?$)");
  for (const std::string& line : Lines(listing.output)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, row)) << line;
    files[m[3]] = m[1].str() + " " + m[2].str();
    if (m[3] == std::string("/usr/games/") + kCommand) link = m[4];
  }
  const std::string bundle = kBundleFolder;
  const std::string id = kIdentifier;
  const std::map<std::string, std::string> expected = {
      {"/usr/games/samplegame", "lrwxrwxrwx root/root"},
      {bundle + "/Contents/Info.plist", "-rw-r--r-- root/root"},
      {bundle + "/Contents/MacOS/SampleGame", "-rwxr-xr-x root/root"},
      {bundle + "/Contents/Resources/corvanec.dylib", "-rw-r--r-- root/root"},
      {bundle + "/Contents/Resources/libSonomix.so", "-rw-r--r-- root/root"},
      {bundle + "/Contents/Resources/libTunebox.so", "-rw-r--r-- root/root"},
      {bundle + "/Contents/Resources/uninstall.log", "-rw-r--r-- root/root"},
      {"/usr/share/applications/" + id + ".desktop", "-rw-r--r-- root/root"},
      {"/usr/share/icons/hicolor/64x64/apps/" + id + ".png", "-rw-r--r-- root/root"},
      {"/usr/share/metainfo/" + id + ".metainfo.xml", "-rw-r--r-- root/root"},
      {"/usr/share/man/man6/samplegame.6.gz", "-rw-r--r-- root/root"},
      {"/usr/share/doc/samplegame/copyright", "-rw-r--r-- root/root"},
      {"/usr/share/doc/samplegame/changelog.gz", "-rw-r--r-- root/root"},
  };
  for (const auto& [path, mode] : expected) {
    EXPECT_EQ(files.count(path) ? files[path] : "<missing>", mode) << path;
  }
  EXPECT_EQ(link, "../lib/games/" + id + "/SampleGame.app/Contents/MacOS/SampleGame");
  for (const auto& [path, mode] : files) {
    const bool placed = path.rfind(bundle + "/", 0) == 0 || path.rfind("/usr/share/", 0) == 0 ||
                        (path.back() == '/' && bundle.rfind(path, 0) == 0) || path == "/usr/games/" ||
                        path == "/usr/games/samplegame";
    EXPECT_TRUE(placed) << path << " is outside the places the package may use";
    EXPECT_NE(mode.find("root/root"), std::string::npos) << path;
  }
  EXPECT_EQ(ReadFile(s_Root / "usr/share/icons/hicolor/64x64/apps" / (id + ".png")),
            ReadFile(s_Root / bundle.substr(1) / "Contents/Resources/SampleGame.png"));

  bundle::Result control = package::Tool({"dpkg-deb", "-f", s_Deb.string()});
  ASSERT_EQ(control.exitStatus, 0) << control.output;
  for (const std::string& field :
       {std::string("Package: samplegame"), std::string("Version: ") + kVersion,
        std::string("Section: games"), std::string("Architecture: ") + Architecture(),
        std::string("Maintainer: Quillmarsh Games <games@qmworks.example>"),
        std::string("Homepage: https://www.qmworks.example/samplegame"),
        std::string("Description: Demonstration game for the game shell")}) {
    EXPECT_TRUE(Contains(control.output, "\n" + field + "\n") || control.output.rfind(field + "\n", 0) == 0)
        << field << "\n"
        << control.output;
  }
  // Computed from the binaries: the C library, SDL 1.2, FluidSynth.
  std::smatch depends;
  ASSERT_TRUE(std::regex_search(control.output, depends, std::regex("\nDepends: ([^\n]*)")))
      << control.output;
  for (const char* library : {"libc6 (>= ", "libsdl1.2debian", "libfluidsynth3"}) {
    EXPECT_TRUE(Contains(depends[1], library)) << depends[1];
  }

  const std::string entry = ReadFile(s_Root / "usr/share/applications" / (id + ".desktop"));
  for (const char* key : {"\nExec=samplegame -psn_0_0 %f\n", "\nIcon=com.qmworks.SampleGame\n",
                          "\nMimeType=application/x-samplegame-save;\n", "\nCategories=Game;\n"}) {
    EXPECT_TRUE(Contains(entry, key)) << key << entry;
  }
  const std::string metainfo = ReadFile(s_Root / "usr/share/metainfo" / (id + ".metainfo.xml"));
  for (const std::string& part :
       {"<id>" + id + "</id>", "<launchable type=\"desktop-id\">" + id + ".desktop</launchable>",
        std::string("<project_license>CC0-1.0</project_license>"),
        std::string("<release version=\"") + kVersion}) {
    EXPECT_TRUE(Contains(metainfo, part)) << part << metainfo;
  }
  const std::string copyright = ReadFile(s_Root / "usr/share/doc/samplegame/copyright");
  EXPECT_TRUE(Contains(copyright, "License: CC0-1.0")) << copyright;
  EXPECT_TRUE(Contains(copyright, "/usr/share/common-licenses/CC0-1.0")) << copyright;
}

// A Flatpak-like sandbox: nothing to write but a fresh home, no runtime
// folder, no network, processes of its own.  The game plays its demo, sound
// goes to the disk driver, and it writes nothing next to itself.
TEST_F(GamePackage, AnOrdinaryUserPlaysARootOwnedInstallInASandbox) {
  if (!CanStartOtherUsers()) GTEST_SKIP() << "needs root to start the game as other users";
  bundle::TempDir scratch;
  Sandbox box = MakeSandbox(scratch.path(), true);
  const fs::path home = PlayerHome(scratch.path(), "home", kPlayerA);
  const auto before = package::Snapshot(s_Root);

  testsupport::ChildResult played =
      testsupport::RunChild(PlayerRun(box, kPlayerA, home, {}, {{"SAMPLEGAME_DEMO_SECONDS", "4"}}));
  ASSERT_FALSE(played.timedOut) << played.out;
  EXPECT_EQ(played.exitStatus, 0) << played.out;
  const std::string log = GameLog(home);
  EXPECT_TRUE(Contains(log, "[game] demo finished")) << log << played.out;
  EXPECT_TRUE(Contains(log, std::string("[main] Path: ") + kBundleFolder + "/Contents/Resources")) << log;
  // A second of 16-bit stereo at least, and not silence.
  const std::string mix = ReadFile(home / "mixer.raw");
  EXPECT_GT(mix.size(), 44100u * 4) << played.out;
  int peak = 0;
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    const int sample =
        static_cast<int16_t>(static_cast<uint8_t>(mix[i]) | (static_cast<uint8_t>(mix[i + 1]) << 8));
    peak = std::max(peak, std::abs(sample));
  }
  EXPECT_GT(peak, 4000) << "the game played silence";
  EXPECT_TRUE(fs::exists(home / kDataFolder / "dsWrapLog.txt"));

  EXPECT_TRUE(package::Snapshot(s_Root) == before) << "the installed files changed";
  // Outside the home only the runtime folder the game listened in.
  EXPECT_EQ(Entries(box.sharedTmp), std::vector<std::string>{"qmworks-" + std::to_string(kPlayerA) + "/"});
  for (const auto& item : fs::recursive_directory_iterator(home)) {
    struct stat st;
    ASSERT_EQ(lstat(item.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kPlayerA) << item.path();
  }
}

// Two players at once, their records in one all-users store both can write:
// each plays, and a second start of each reaches that player's own copy.
// Then one of them uninstalls: their data goes, the other's and the
// installation stay.
TEST_F(GamePackage, TwoUsersPlayAtOnceEachWithTheirOwnCopy) {
  if (!CanStartOtherUsers()) GTEST_SKIP() << "needs root to start the game as other users";
  bundle::TempDir scratch;
  Sandbox box = MakeSandbox(scratch.path(), false);
  fs::create_directories(box.sharedTmp / "all-users");
  fs::permissions(box.sharedTmp / "all-users", fs::perms::all | fs::perms::sticky_bit);
  const std::map<std::string, std::string> env = {{"QMW_PREFS_ALL_USERS_DIR", "/tmp/all-users"},
                                                  {"SAMPLEGAME_DEMO_SECONDS", "15"}};
  const fs::path homeA = PlayerHome(scratch.path(), "a", kPlayerA);
  const fs::path homeB = PlayerHome(scratch.path(), "b", kPlayerB);
  const auto before = package::Snapshot(s_Root);

  testsupport::ChildOptions optionsA = PlayerRun(box, kPlayerA, homeA, {}, env);
  optionsA.streams = testsupport::ChildOptions::Streams::kFiles;
  optionsA.outPath = (scratch.path() / "a.out").string();
  const int copyA = testsupport::StartChild(optionsA);
  ASSERT_GT(copyA, 0);
  ASSERT_TRUE(WaitUntilPlaying(homeA, copyA)) << ReadFile(optionsA.outPath);

  testsupport::ChildOptions optionsB = PlayerRun(box, kPlayerB, homeB, {}, env);
  optionsB.streams = testsupport::ChildOptions::Streams::kFiles;
  optionsB.outPath = (scratch.path() / "b.out").string();
  const int copyB = testsupport::StartChild(optionsB);
  ASSERT_GT(copyB, 0);
  EXPECT_TRUE(WaitUntilPlaying(homeB, copyB)) << ReadFile(optionsB.outPath) << GameLog(homeB);

  for (const auto& [player, home] : {std::pair<uid_t, fs::path>{kPlayerA, homeA}, {kPlayerB, homeB}}) {
    const std::string mark = "-from-" + std::to_string(player);
    testsupport::ChildResult second = testsupport::RunChild(PlayerRun(box, player, home, {mark}, env));
    EXPECT_EQ(second.exitStatus, 0) << second.out;
    EXPECT_FALSE(Contains(second.out, "did not answer")) << second.out;
  }
  testsupport::ChildResult endedA = testsupport::WaitChild(copyA, optionsA);
  testsupport::ChildResult endedB = testsupport::WaitChild(copyB, optionsB);
  EXPECT_EQ(endedA.exitStatus, 0) << endedA.out;
  EXPECT_EQ(endedB.exitStatus, 0) << endedB.out;

  const std::string logA = GameLog(homeA), logB = GameLog(homeB);
  EXPECT_TRUE(Contains(logA, "[game] demo finished")) << logA;
  EXPECT_TRUE(Contains(logB, "[game] demo finished")) << logB;
  EXPECT_TRUE(Contains(logA, "|-from-60001|")) << logA;
  EXPECT_FALSE(Contains(logA, "-from-60002")) << logA;
  EXPECT_TRUE(Contains(logB, "|-from-60002|")) << logB;
  EXPECT_FALSE(Contains(logB, "-from-60001")) << logB;
  EXPECT_TRUE(package::Snapshot(s_Root) == before) << "the installed files changed";

  // Player A uninstalls, answering at the terminal: yes, then no exit poll.
  testsupport::ChildOptions uninstall = PlayerRun(box, kPlayerA, homeA, {"-Uninstall"}, env);
  uninstall.streams = testsupport::ChildOptions::Streams::kTerminal;
  uninstall.typedAhead = "y\nn\n";
  testsupport::ChildResult removed = testsupport::RunChild(uninstall);
  EXPECT_EQ(removed.exitStatus, 0) << removed.out;
  EXPECT_TRUE(Contains(removed.out, "installed for every user")) << removed.out;
  EXPECT_TRUE(Contains(removed.out, "package manager")) << removed.out;
  EXPECT_FALSE(fs::exists(homeA / "Library/Application Support/Quillmarsh")) << removed.out;
  EXPECT_TRUE(fs::exists(homeA / "Library/Application Support"));
  EXPECT_TRUE(fs::exists(homeB / kDataFolder / "SampleGame.txt"));
  EXPECT_TRUE(package::Snapshot(s_Root) == before) << "the installed files changed";

  // Root, who could change the installed files, leaves them to the package
  // manager too.
  const fs::path rootHome = PlayerHome(scratch.path(), "root-home", 0);
  testsupport::ChildOptions asRoot = PlayerRun(box, 0, rootHome, {"-Uninstall"}, env);
  asRoot.streams = testsupport::ChildOptions::Streams::kTerminal;
  asRoot.typedAhead = "y\nn\n";
  testsupport::ChildResult rootRemoved = testsupport::RunChild(asRoot);
  EXPECT_EQ(rootRemoved.exitStatus, 0) << rootRemoved.out;
  EXPECT_TRUE(Contains(rootRemoved.out, "package manager")) << rootRemoved.out;
  EXPECT_TRUE(package::Snapshot(s_Root) == before) << "root's uninstall changed the installed files";
}

// The archive: unpacked into a folder whose name has a space, the bundle
// runs where it lies, and the desktop entry tool beside it adds it to a menu.
TEST_F(GamePackage, TheArchiveRunsWhereItIsUnpacked) {
  bundle::TempDir scratch;
  const fs::path games = scratch.path() / "My Games";
  fs::create_directories(games);
  bundle::Result unpacked = package::Tool({"tar", "-xzf", s_Archive.string(), "-C", games.string()});
  ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.output;
  const fs::path top = games / (std::string("SampleGame-") + kVersion + "-linux-" + SAMPLEGAME_PROCESSOR);
  std::vector<std::string> inside;
  for (const auto& item : fs::directory_iterator(top)) inside.push_back(item.path().filename().string());
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"SampleGame.app", "gameshell-desktop"}));
  const fs::path app = top / "SampleGame.app";

  const fs::path home = scratch.path() / "home";
  fs::create_directories(home);
  bundle::Result played = bundle::Run(app, {},
                                      {{"HOME", home.string()},
                                       {"QMW_PREFS_ALL_USERS_DIR", (scratch.path() / "all-users").string()},
                                       {"SDL_VIDEODRIVER", "dummy"},
                                       {"SDL_AUDIODRIVER", "disk"},
                                       {"SDL_DISKAUDIOFILE", (scratch.path() / "mixer.raw").string()},
                                       {"SDL_DISKAUDIODELAY", "30"},
                                       {"TUNEBOX_AUDIO_DRIVER", "file"},
                                       {"TUNEBOX_AUDIO_FILE", (scratch.path() / "music.wav").string()},
                                       {"SAMPLEGAME_DEMO_SECONDS", "4"},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""}},
                                      120);
  EXPECT_EQ(played.exitStatus, 0) << played.output;
  EXPECT_TRUE(Contains(GameLog(home), "[game] demo finished")) << GameLog(home) << played.output;

  const fs::path share = scratch.path() / "share";
  bundle::Result added = bundle::RunProgram(top / "gameshell-desktop", {"install", app.string()},
                                            {{"XDG_DATA_HOME", share.string()}}, 60);
  EXPECT_EQ(added.exitStatus, 0) << added.output;
  const std::string entry = ReadFile(share / "applications" / (std::string(kIdentifier) + ".desktop"));
  EXPECT_TRUE(Contains(entry, "My Games")) << entry;
}

}  // namespace
