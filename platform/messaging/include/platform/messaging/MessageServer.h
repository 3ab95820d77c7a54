#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

// Listens for messages from other processes of the same user on a Unix domain
// socket, on a thread of its own.  A connection carries any number of
// messages, each ended by a zero byte; the server answers each one with one
// byte, kTaken or kRefused, as soon as the handler has decided.  A connection
// from another user is closed unheard; one that stays open too long is closed.
class MessageServer {
 public:
  static constexpr char kTaken = 'y';
  static constexpr char kRefused = 'n';

  // Called on the server's thread.
  class Handler {
   public:
    virtual ~Handler() = default;
    // A whole message (text[length] is zero); true takes it.
    virtual bool Take(const char* text, size_t length) = 0;
    // Something was refused before it reached Take; why, in words.
    virtual void Refused(const std::string& why) = 0;
  };

  // Binds name inside the open folder.  A socket file there that nobody
  // listens on any more (its process ended) is replaced; one with a live
  // listener is left alone and the call fails.  maxLength is the longest
  // message text taken.  On failure returns null with the reason in error.
  static std::unique_ptr<MessageServer> Listen(int folderFd, const std::string& name, size_t maxLength,
                                               Handler* handler, std::string* error);

  // Stops the thread, closes every descriptor and removes the socket file if
  // it is still the one this server made.
  ~MessageServer();

  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

 private:
  MessageServer() = default;
  void Loop();

  int m_listenFd = -1;
  int m_stopFd = -1;
  int m_folderFd = -1;
  std::string m_sName;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  size_t m_nMaxLength = 0;
  Handler* m_handler = nullptr;
  std::thread m_thread;
};
