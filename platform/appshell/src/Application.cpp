/*
 * Runs an event loop over a queue that any thread may post to, and turns termination signals into
 * terminate() calls. Events wait in events_ under mutex_, and post() wakes the loop through wake_.
 * run() starts the signal watcher first, then queues launching-finished behind any documents
 * already posted, so those reach the delegate before it. dispatchPendingEvents() takes only
 * open-document events from the front of the queue and leaves launch and stop events to run().
 */
#include "platform/appshell/Application.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

namespace appshell {
namespace {

Application* s_shared = nullptr;

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

Application::Application() {
  // The most recently built application becomes the shared one; the destructor clears the pointer
  // only while it still points at itself.
  s_shared = this;
}

Application::~Application() {
  if (s_shared == this) s_shared = nullptr;
}

Application* Application::shared() {
  return s_shared;
}

void Application::post(Event event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  wake_.notify_one();
}

void Application::postOpenDocument(const UString& fileName) {
  post(Event{Event::kOpenDocument, fileName});
}

void Application::dispatchPendingEvents() {
  for (;;) {
    Event event;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stopping at the first event of another kind keeps the order: a document posted after a
      // stop is not delivered ahead of that stop.
      if (events_.empty() || events_.front().kind != Event::kOpenDocument) return;
      event = std::move(events_.front());
      events_.pop_front();
    }
    // The lock is released before the delegate runs, so the delegate may post further events
    // without blocking.
    if (delegate_ != nullptr) delegate_->applicationOpenFile(event.fileName);
  }
}

void Application::stop() {
  post(Event{Event::kStop, UString()});
}

void Application::startSignalWatcher() {
  // Blocked here, before any other thread exists, the signals stay blocked in
  // every thread created later (SDL's, the engine's) and reach only sigwait.
  sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([this, set] {
    for (;;) {
      int signalNumber = 0;
      // sigwait reports failure through its return value; the watcher then simply waits again.
      if (sigwait(&set, &signalNumber) != 0) continue;
      signalSender_.signalNumber = signalNumber;
      terminate(&signalSender_);
    }
  }).detach();
}

void Application::applyDefaultSignalAction(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  // Reached only if the raised signal did not end the process; 128 plus the signal number is the
  // exit status shells report for a death by that signal.
  _Exit(128 + signalNumber);
}

void Application::terminate(void*) {
  std::exit(0);
}

bool Application::sendAction(const std::string& action, void* sender) {
  if (action == "terminate:") {
    terminate(sender);
    return true;
  }
  return action == "hide:" || action == "hideOtherApplications:" || action == "unhideAllApplications:";
}

void Application::run() {
  startSignalWatcher();
  post(Event{Event::kDidFinishLaunching, UString()});

  for (;;) {
    Event event;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !events_.empty(); });
      event = std::move(events_.front());
      events_.pop_front();
    }
    switch (event.kind) {
      case Event::kStop: return;
      case Event::kOpenDocument:
        if (delegate_ != nullptr) delegate_->applicationOpenFile(event.fileName);
        break;
      case Event::kDidFinishLaunching:
        if (delegate_ != nullptr) delegate_->applicationDidFinishLaunching();
        break;
    }
  }
}

}  // namespace appshell
