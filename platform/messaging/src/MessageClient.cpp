/*
 * Sends a batch of messages to a local listener and collects one answer byte per message, all
 * under one deadline fixed at the start. The socket is non-blocking, so connect, send and recv
 * retry with poll or a short sleep until MillisecondsLeft reaches zero. After connecting, the
 * peer's credentials are checked before any byte is written. After sending, the write side is shut
 * down so the listener sees the stream end.
 */
#include "platform/messaging/MessageClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "SocketAddress.h"

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped to 0 because a negative poll timeout would wait for ever once the deadline has passed.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the descriptor to be ready for events; false at the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, MillisecondsLeft(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool Connect(int fd, const sockaddr_un& address, socklen_t length, Clock::time_point deadline) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    // A full backlog: the listener is alive but busy.
    if (errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool SendAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

}  // namespace

SendResult SendMessages(int folderFd, const std::string& name, const std::vector<std::string>& messages,
                        int timeoutMs) {
  SendResult result;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeSocketAddress(folderFd, name, &address, &length)) return result;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return result;
  ucred peer{};
  socklen_t size = sizeof peer;
  // A listener of another user fails here, before any message is sent.
  if (!Connect(fd, address, length, deadline) || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      peer.uid != geteuid()) {
    close(fd);
    return result;
  }
  result.reached = true;
  std::string wire;
  for (const std::string& m : messages) {
    wire += m;
    wire += '\0';
  }
  if (SendAll(fd, wire.data(), wire.size(), deadline)) {
    // Shutting the write side lets the server read end of stream and finish the connection once it
    // has answered.
    shutdown(fd, SHUT_WR);
    // Answers may arrive in several pieces; reading stops when all have come, when the peer
    // closes, or at the deadline.
    while (result.answers.size() < messages.size() && WaitFor(fd, POLLIN, deadline)) {
      char buffer[64];
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        result.answers.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;
      }
    }
  }
  close(fd);
  return result;
}
