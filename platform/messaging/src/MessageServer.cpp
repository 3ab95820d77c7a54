/*
 * Runs a single-threaded poll loop that accepts same-user connections on a Unix socket,
 * reassembles each connection's messages with its own FrameReader, and answers every message.
 * Listen binds the socket, replacing a file nobody listens on. It then records the bound file's
 * device and inode and starts Loop on a thread of its own. The destructor wakes the loop through
 * an eventfd, joins it, and removes the socket file only if it still has the recorded identity.
 * Each Client owns its descriptor and serves as its reader's sink, turning each message or refusal
 * into a handler call and a one-byte answer, always on the loop's thread.
 */
#include "platform/messaging/MessageServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "SocketAddress.h"
#include "platform/messaging/FrameReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// A sender has this long from connecting to its last message.
constexpr std::chrono::milliseconds kClientTime(2000);
// Once this many connections are open, the listening socket is polled for no events, and further
// connections wait in the backlog.
constexpr size_t kMaxClients = 16;

// Whether a process listens at the address: a stale file refuses the
// connection, a live listener takes it (or has a full backlog).
bool SomeoneListens(const sockaddr_un& address, socklen_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // When no probe socket can be made, the address is taken as busy, so a possibly live socket file
  // is not removed.
  if (fd < 0) return true;
  // A file with no listener refuses the connection, which gives false; EAGAIN counts as live.
  const bool live = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN;
  close(fd);
  return live;
}

struct Client : FrameReader::Sink {
  Client(int fd, size_t max, MessageServer::Handler* handler)
      : fd(fd), reader(max), handler(handler), deadline(Clock::now() + kClientTime) {}
  // Destroying a Client closes its connection, so erasing it from the loop's vector ends that
  // connection.
  ~Client() override { close(fd); }

  // Non-blocking: an answer that cannot be queued at once is dropped rather than stalling the loop
  // for the other clients.
  void Answer(char answer) { (void)send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }
  void Message(const char* text, size_t length) override {
    Answer(handler->Take(text, length) ? MessageServer::kTaken : MessageServer::kRefused);
  }
  void Refused(FrameReader::Refusal why) override {
    handler->Refused(RefusalText(why));
    Answer(MessageServer::kRefused);
  }

  // Reads what has arrived; false once the connection is finished.
  bool Read() {
    char buffer[4096];
    for (;;) {
      // Reads until EAGAIN; end of stream or any other error finishes the reader, which refuses an
      // unterminated tail.
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        reader.Feed(buffer, static_cast<size_t>(n), *this);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      reader.Finish(*this);
      return false;
    }
  }

  int fd;
  FrameReader reader;
  MessageServer::Handler* handler;
  Clock::time_point deadline;
};

}  // namespace

std::unique_ptr<MessageServer> MessageServer::Listen(int folderFd, const std::string& name, size_t maxLength,
                                                     Handler* handler, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeSocketAddress(folderFd, name, &address, &length)) return fail("socket name does not fit: " + name);

  // When fail returns null after this point, the unique_ptr's destructor closes whatever was
  // already opened.
  std::unique_ptr<MessageServer> server(new MessageServer());
  // The address is made again from the duplicate descriptor that the server keeps for itself.
  server->m_folderFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  server->m_sName = name;
  server->m_nMaxLength = maxLength;
  server->m_handler = handler;
  if (server->m_folderFd < 0 || !MakeSocketAddress(server->m_folderFd, name, &address, &length))
    return fail(std::string("folder: ") + std::strerror(errno));

  server->m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (server->m_listenFd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const sockaddr* sa = reinterpret_cast<const sockaddr*>(&address);
  if (bind(server->m_listenFd, sa, length) != 0) {
    if (errno != EADDRINUSE) return fail(std::string("bind: ") + std::strerror(errno));
    if (SomeoneListens(address, length)) return fail("another process listens at " + name);
    // Left behind by a process that ended.  The folder is the user's own, so
    // whatever lies there (but a folder) was left by one of the user's
    // processes.
    struct stat st;
    // AT_SYMLINK_NOFOLLOW looks at the entry itself; a folder of that name is left in place, and
    // the second bind then fails.
    if (fstatat(server->m_folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      unlinkat(server->m_folderFd, name.c_str(), 0);
    if (bind(server->m_listenFd, sa, length) != 0) return fail(std::string("bind: ") + std::strerror(errno));
  }
  struct stat st;
  // Device and inode tell this bind's file apart from a later server's file of the same name;
  // while m_inode stays 0, the destructor removes nothing.
  if (fstatat(server->m_folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    server->m_device = st.st_dev;
    server->m_inode = st.st_ino;
  }
  // A backlog of 16 holds connections that wait while all client slots are busy.
  if (listen(server->m_listenFd, 16) != 0) return fail(std::string("listen: ") + std::strerror(errno));
  server->m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (server->m_stopFd < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
  // The thread starts last, once every descriptor exists; Loop's raw pointer stays valid because
  // the destructor joins the thread first.
  server->m_thread = std::thread(&MessageServer::Loop, server.get());
  return server;
}

MessageServer::~MessageServer() {
  if (m_thread.joinable()) {
    // Any value written makes the eventfd readable, which ends the loop at its next poll.
    const uint64_t one = 1;
    (void)write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  if (m_listenFd >= 0) {
    // Only the file this server bound: a later copy may have replaced it.
    struct stat st;
    if (m_inode != 0 && fstatat(m_folderFd, m_sName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == m_device && st.st_ino == m_inode)
      unlinkat(m_folderFd, m_sName.c_str(), 0);
    close(m_listenFd);
  }
  if (m_stopFd >= 0) close(m_stopFd);
  if (m_folderFd >= 0) close(m_folderFd);
}

void MessageServer::Loop() {
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<pollfd> fds;
  const uid_t self = geteuid();
  for (;;) {
    fds.clear();
    fds.push_back({m_stopFd, POLLIN, 0});
    // With every slot taken the entry stays, with no events, so client k keeps index 2 + k.
    fds.push_back({m_listenFd, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : clients) {
      fds.push_back({c->fd, POLLIN, 0});
      if (c->deadline < next) next = c->deadline;
    }
    int timeout = -1;
    if (!clients.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      // The extra millisecond makes up for truncation, so poll does not wake just before the
      // deadline: 3.7 ms left becomes 3, then 4.
      timeout = left < 0 ? 0 : static_cast<int>(left) + 1;
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;

    // Clients first: the vector of descriptors matches them only until the
    // listener adds new ones.
    const Clock::time_point now = Clock::now();
    // Walking backwards lets erase remove client k without shifting the indexes still to visit.
    for (size_t k = clients.size(); k-- > 0;) {
      Client& c = *clients[k];
      bool open = true;
      if (fds[2 + k].revents != 0) open = c.Read();
      // A client past its deadline is cut off even while it still sends; Finish refuses any
      // message it had begun.
      if (open && now >= c.deadline) {
        m_handler->Refused("sender took too long");
        c.reader.Finish(c);
        open = false;
      }
      if (!open) clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(k));
    }

    if ((fds[1].revents & POLLIN) != 0) {
      // Accepts until the backlog is empty and accept4 fails, or until all slots are taken.
      while (clients.size() < kMaxClients) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        ucred peer{};
        socklen_t size = sizeof peer;
        // When getsockopt fails, peer stays zeroed, and the refusal reports uid 0.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != self) {
          close(fd);
          m_handler->Refused("a process of another user (uid " + std::to_string(peer.uid) + ")");
          continue;
        }
        clients.push_back(std::make_unique<Client>(fd, m_nMaxLength, m_handler));
      }
    }
  }
}
