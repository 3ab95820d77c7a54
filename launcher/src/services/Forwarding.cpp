#include "services/Forwarding.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "launcher/HostServices.h"
#include "platform/messaging/MessageClient.h"
#include "platform/messaging/MessageServer.h"
#include "platform/messaging/PrivateFolder.h"
#include "services/Rendezvous.h"

namespace {

// The running copy answers at once from its listening thread, so a second
// is plenty; the second copy then still ends well within two.
constexpr int kAnswerTimeMs = 1000;
// What a flood from a misbehaving sender may hold in memory.
constexpr size_t kMaxWaiting = 256;

// Filled by the listening threads, emptied by the main thread.
class Inbox {
 public:
  struct Item {
    bool refused = false;
    std::string text;     // the message (may be empty in a launch), or why something was refused
    bool launch = false;  // came in the second form: a launch that asks to come forward
    LaunchTokens tokens;
  };

  bool Push(Item item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.size() >= kMaxWaiting) {
      ++m_nDropped;
      return false;
    }
    if (m_nDropped > 0) {
      // Said once the main thread has made room again.
      Item said;
      said.refused = true;
      said.text = std::to_string(m_nDropped) + " more while too many were waiting";
      m_items.push_back(std::move(said));
      m_nDropped = 0;
    }
    m_items.push_back(std::move(item));
    return true;
  }
  bool Refuse(std::string why) {
    Item item;
    item.refused = true;
    item.text = std::move(why);
    Push(std::move(item));
    return false;
  }

  bool Pop(Item* item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.empty()) return false;
    *item = std::move(m_items.front());
    m_items.pop_front();
    return true;
  }

 private:
  std::mutex m_mutex;
  std::deque<Item> m_items;
  size_t m_nDropped = 0;
};

// The first form: bare messages.
class PlainMessages : public MessageServer::Handler {
 public:
  explicit PlainMessages(Inbox* inbox) : m_inbox(inbox) {}
  bool Take(const char* text, size_t length) override {
    if (!IsForwardableMessage(text, length)) return m_inbox->Refuse("no known prefix");
    Inbox::Item item;
    item.text.assign(text, length);
    return m_inbox->Push(std::move(item));
  }
  void Refused(const std::string& why) override { m_inbox->Refuse(why); }

 private:
  Inbox* m_inbox;
};

// The second form: launch frames (LaunchFrame.h).
class LaunchFrames : public MessageServer::Handler {
 public:
  explicit LaunchFrames(Inbox* inbox) : m_inbox(inbox) {}
  bool Take(const char* text, size_t length) override {
    LaunchFrame frame;
    if (const char* why = DecodeLaunchFrame(text, length, &frame)) return m_inbox->Refuse(why);
    Inbox::Item item;
    item.text = std::move(frame.message);
    item.launch = true;
    item.tokens = std::move(frame.tokens);
    return m_inbox->Push(std::move(item));
  }
  void Refused(const std::string& why) override { m_inbox->Refuse(why); }

 private:
  Inbox* m_inbox;
};

constexpr int kNewestForm = 2;

Inbox s_inbox;
PlainMessages s_plain(&s_inbox);
LaunchFrames s_frames(&s_inbox);
// Main thread only; one per form, the first form's first.
std::unique_ptr<MessageServer> s_servers[kNewestForm];

std::unique_ptr<MessageServer> ListenInForm(int form, std::string* problems) {
  const std::string name = RendezvousName(g_AppNameLong, form);
  MessageServer::Handler* handler = form == 1 ? static_cast<MessageServer::Handler*>(&s_plain) : &s_frames;
  const size_t longest = form == 1 ? kMaxForwardedMessage : kMaxLaunchFrame;
  for (const RendezvousFolder& folder : RendezvousFolders()) {
    std::string error;
    const int fd = OpenPrivateFolder(folder.path, folder.create, &error);
    if (fd >= 0) {
      std::unique_ptr<MessageServer> server = MessageServer::Listen(fd, name, longest, handler, &error);
      close(fd);
      if (server != nullptr) return server;
    }
    *problems += problems->empty() ? error : "; " + error;
  }
  return nullptr;
}

SendResult SendInForm(int form, const std::vector<std::string>& messages) {
  const std::string name = RendezvousName(g_AppNameLong, form);
  SendResult result;
  for (const RendezvousFolder& folder : RendezvousFolders()) {
    const int fd = OpenPrivateFolder(folder.path, false, nullptr);
    if (fd < 0) continue;
    result = SendMessages(fd, name, messages, kAnswerTimeMs);
    close(fd);
    if (result.reached) break;
  }
  return result;
}

}  // namespace

void ListenForOtherCopies() {
  std::string problems;
  if (s_servers[0] == nullptr) {
    s_servers[0] = ListenInForm(1, &problems);
    if (s_servers[0] == nullptr) Logf("[IPC] not listening for other copies: %s\n", problems.c_str());
  }
  // Where the first form cannot listen, the newer one fails for the same reason.
  for (int form = 2; form <= kNewestForm && s_servers[0] != nullptr; ++form) {
    if (s_servers[form - 1] != nullptr) continue;
    problems.clear();
    s_servers[form - 1] = ListenInForm(form, &problems);
    if (s_servers[form - 1] == nullptr)
      Logf("[IPC] later copies' launch tokens not heard (form %d): %s\n", form, problems.c_str());
  }
}

void StopListeningForOtherCopies() {
  for (std::unique_ptr<MessageServer>& server : s_servers) server.reset();
}

int DeliverForwardedMessages(ForwardedLaunch* launch) {
  int delivered = 0;
  Inbox::Item item;
  while (s_inbox.Pop(&item)) {
    if (item.refused) {
      Logf("[IPC] refused: %s\n", item.text.c_str());
      continue;
    }
    if (!item.text.empty()) {
      SendIPC(item.text.c_str());
      ++delivered;
    }
    // A launch without a token leaves the log as a bare message does.
    if (item.launch && !item.tokens.empty()) {
      Logf("[Launch] a later copy asks to come forward: XDG_ACTIVATION_TOKEN=%s DESKTOP_STARTUP_ID=%s\n",
           item.tokens.activationToken.c_str(), item.tokens.startupId.c_str());
    }
    if (item.launch && launch != nullptr) {
      launch->asked = true;
      // Each frame of one launch carries the same tokens; the newest launch wins.
      launch->tokens = std::move(item.tokens);
    }
  }
  return delivered;
}

void DropForwardedMessages() {
  Inbox::Item item;
  while (s_inbox.Pop(&item)) {
    if (item.refused) {
      Logf("[IPC] refused: %s\n", item.text.c_str());
    } else if (!item.text.empty()) {
      Logf("[IPC] not delivered, the game has ended: %s\n", item.text.c_str());
    }
  }
}

void ForwardToRunningCopy(const std::vector<std::string>& messages, const LaunchTokens& tokens) {
  // One frame per message, or one without a message when there is none: the
  // launch still asks the running copy to come forward.
  std::vector<std::string> frames;
  for (size_t k = 0; k < messages.size() || (k == 0 && messages.empty()); ++k)
    frames.push_back(EncodeLaunchFrame({tokens, k < messages.size() ? messages[k] : std::string()}));
  SendResult result = SendInForm(kNewestForm, frames);
  size_t expected = frames.size();
  if (!result.reached) {
    // A running copy of an older build: only what it knows, and nothing to
    // send when the launch carried no message.
    if (messages.empty()) return;
    result = SendInForm(1, messages);
    expected = messages.size();
  }
  if (result.answers.size() < expected) {
    std::fprintf(stderr,
                 "%s: %s is already running but did not answer; the command line was not handed over.\n",
                 g_AppFilename, g_AppNameLong);
  } else if (result.answers.find(MessageServer::kRefused) != std::string::npos) {
    std::fprintf(stderr, "%s: %s is already running and refused the command line (its log says why).\n",
                 g_AppFilename, g_AppNameLong);
  }
}

const LaunchTokens& OwnLaunchTokens() {
  static const LaunchTokens s_tokens = [] {
    LaunchTokens tokens;
    tokens.activationToken = UsableLaunchToken(std::getenv("XDG_ACTIVATION_TOKEN"));
    tokens.startupId = UsableLaunchToken(std::getenv("DESKTOP_STARTUP_ID"));
    unsetenv("XDG_ACTIVATION_TOKEN");
    unsetenv("DESKTOP_STARTUP_ID");
    return tokens;
  }();
  return s_tokens;
}
