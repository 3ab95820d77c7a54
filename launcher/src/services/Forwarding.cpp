#include "services/Forwarding.h"

#include <unistd.h>

#include <cstdio>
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

// Filled by the listening thread, emptied by the main thread.
class Inbox : public MessageServer::Handler {
 public:
  struct Item {
    bool refused;
    std::string text;  // the message, or why something was refused
  };

  bool Take(const char* text, size_t length) override {
    if (!IsForwardableMessage(text, length)) {
      Push({true, "no known prefix"});
      return false;
    }
    return Push({false, std::string(text, length)});
  }
  void Refused(const std::string& why) override { Push({true, why}); }

  bool Pop(Item* item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.empty()) return false;
    *item = std::move(m_items.front());
    m_items.pop_front();
    return true;
  }

 private:
  bool Push(Item item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.size() >= kMaxWaiting) {
      ++m_nDropped;
      return false;
    }
    if (m_nDropped > 0) {
      // Said once the main thread has made room again.
      m_items.push_back({true, std::to_string(m_nDropped) + " more while too many were waiting"});
      m_nDropped = 0;
    }
    m_items.push_back(std::move(item));
    return true;
  }

  std::mutex m_mutex;
  std::deque<Item> m_items;
  size_t m_nDropped = 0;
};

Inbox s_inbox;
std::unique_ptr<MessageServer> s_server;  // main thread only

}  // namespace

void ListenForOtherCopies() {
  if (s_server != nullptr) return;
  const std::string name = RendezvousName(g_AppNameLong);
  std::string problems;
  for (const RendezvousFolder& folder : RendezvousFolders()) {
    std::string error;
    const int fd = OpenPrivateFolder(folder.path, folder.create, &error);
    if (fd >= 0) {
      s_server = MessageServer::Listen(fd, name, kMaxForwardedMessage, &s_inbox, &error);
      close(fd);
      if (s_server != nullptr) return;
    }
    problems += problems.empty() ? error : "; " + error;
  }
  Logf("[IPC] not listening for other copies: %s\n", problems.c_str());
}

void StopListeningForOtherCopies() {
  s_server.reset();
}

int DeliverForwardedMessages() {
  int delivered = 0;
  Inbox::Item item;
  while (s_inbox.Pop(&item)) {
    if (item.refused) {
      Logf("[IPC] refused: %s\n", item.text.c_str());
    } else {
      SendIPC(item.text.c_str());
      ++delivered;
    }
  }
  return delivered;
}

void DropForwardedMessages() {
  Inbox::Item item;
  while (s_inbox.Pop(&item)) {
    if (item.refused) {
      Logf("[IPC] refused: %s\n", item.text.c_str());
    } else {
      Logf("[IPC] not delivered, the game has ended: %s\n", item.text.c_str());
    }
  }
}

void ForwardToRunningCopy(const std::vector<std::string>& messages) {
  const std::string name = RendezvousName(g_AppNameLong);
  SendResult result;
  for (const RendezvousFolder& folder : RendezvousFolders()) {
    const int fd = OpenPrivateFolder(folder.path, false, nullptr);
    if (fd < 0) continue;
    result = SendMessages(fd, name, messages, kAnswerTimeMs);
    close(fd);
    if (result.reached) break;
  }
  if (result.answers.size() < messages.size()) {
    std::fprintf(stderr,
                 "%s: %s is already running but did not answer; the command line was not handed over.\n",
                 g_AppFilename, g_AppNameLong);
  } else if (result.answers.find(MessageServer::kRefused) != std::string::npos) {
    std::fprintf(stderr, "%s: %s is already running and refused the command line (its log says why).\n",
                 g_AppFilename, g_AppNameLong);
  }
}
