#pragma once

// Paths that name something other than a regular file, for tests of loaders
// that must refuse them at once: a FIFO that nobody writes to (a plain open
// for reading would wait for a writer for ever), a character device and a
// folder.  Shared by the tests of every reader of outside files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace nonregular {

struct Path {
  const char* what;
  std::string path;
};

// Makes the FIFO and the folder inside `dir` (an existing scratch folder).
inline std::vector<Path> MakePaths(const std::string& dir) {
  const std::string fifo = dir + "/fifo", folder = dir + "/folder";
  if (mkfifo(fifo.c_str(), 0600) != 0 || mkdir(folder.c_str(), 0700) != 0) return {};
  return {{"a FIFO without a writer", fifo}, {"a character device", "/dev/null"}, {"a folder", folder}};
}

// Runs `call` on a thread of its own.  True when it returns within a grace
// period far beyond what refusing takes; otherwise the FIFO at `fifo` gets a
// writer, so that a call stuck opening it comes back, and the answer is false.
inline bool ReturnsWithoutBlocking(const std::function<void()>& call, const std::string& fifo) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool prompt = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  runner.join();
  return prompt;
}

}  // namespace nonregular
