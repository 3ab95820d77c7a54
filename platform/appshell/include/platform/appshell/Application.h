#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/appshell/Menu.h"
#include "platform/appshell/UString.h"

namespace appshell {

// Receives the application's notifications, on the thread that runs the event
// loop.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  // A document the user asked the application to open.
  virtual bool applicationOpenFile(const UString& fileName) = 0;
};

// What terminate() receives when a termination signal (SIGTERM, SIGINT) asked
// for it rather than a menu item.
struct SignalSender {
  int signalNumber;
};

// The one application object of the process.
//
// Event sources on this platform:
//  * documents: postOpenDocument(), from any thread.  Those posted before
//    run() reach the delegate before "launching finished"; later ones wait
//    until the thread that runs the application calls dispatchPendingEvents()
//    (the delegate usually never returns from "launching finished");
//  * SIGTERM and SIGINT are taken off every thread by run() and turned into
//    terminate() calls on a watcher thread;
//  * menu actions sent with sendAction().
class Application {
 public:
  virtual ~Application();

  // The shared instance, or null before one was created.
  static Application* shared();

  void setMainMenu(Menu* menu) { mainMenu_ = menu; }
  Menu* mainMenu() const { return mainMenu_; }
  void setAppleMenu(Menu* menu) { appleMenu_ = menu; }
  Menu* appleMenu() const { return appleMenu_; }
  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_; }

  // The event loop: delivers pending open-document events, then "launching
  // finished", then further events until stop().  The delegate usually ends
  // the process from "launching finished".
  void run();
  void stop();

  // Thread-safe; the document reaches the delegate from the event loop or
  // from dispatchPendingEvents().
  void postOpenDocument(const UString& fileName);

  // Delivers, without waiting, the open-document events at the front of the
  // queue.  Call it on the thread that runs the application, from wherever
  // that thread waits for events of its own.
  void dispatchPendingEvents();

  // Dispatches a menu action by its selector name.  "terminate:" calls
  // terminate(); "hide:", "hideOtherApplications:" and
  // "unhideAllApplications:" have no windows to act on here.  Returns false
  // for an unknown action.
  bool sendAction(const std::string& action, void* sender);

  // Ends the application.  Called from the watcher thread for a signal, with
  // a SignalSender as sender.
  virtual void terminate(void* sender);

  // Whether terminate() was called for a termination signal; the sender is
  // then a SignalSender.
  bool isSignalSender(const void* sender) const { return sender != nullptr && sender == &signalSender_; }

  // Ends the process as the signal's default action would.
  [[noreturn]] static void applyDefaultSignalAction(int signalNumber);

 protected:
  Application();

 private:
  struct Event {
    enum Kind { kOpenDocument, kDidFinishLaunching, kStop } kind;
    UString fileName;
  };
  void post(Event event);
  void startSignalWatcher();

  Menu* mainMenu_ = nullptr;
  Menu* appleMenu_ = nullptr;
  ApplicationDelegate* delegate_ = nullptr;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> events_;
  SignalSender signalSender_{0};
};

}  // namespace appshell
