// Every thread started after the handlers are in place gets an alternate
// signal stack, including the ones the engine and SDL start, whose stacks the
// launcher does not own.  The launcher is linked with -rdynamic and comes
// first in the lookup scope, so its pthread_create is the one the engine,
// SDL and the C++ library call; it runs the thread's function inside a
// wrapper that sets the alternate stack up and takes it down at the end
// (returning, pthread_exit and cancellation all unwind through it).
//
// Left out of sanitizer builds: the sanitizer interposes pthread_create
// itself and owns the fatal signals there.
#include "crash/CrashState.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <new>

#include "crash/AltStack.h"
#include "launcher/LauncherExport.h"

namespace {

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Looked up before main(), so that no thread looks it up while another runs.
const PthreadCreate s_next = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));

struct ThreadLaunch {
  void* (*start)(void*);
  void* argument;
};

void* StartWithAltStack(void* raw) {
  const ThreadLaunch launch = *static_cast<ThreadLaunch*>(raw);
  delete static_cast<ThreadLaunch*>(raw);
  AltStack stack;
  return launch.start(launch.argument);
}

}  // namespace

extern "C" LAUNCHER_API int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                           void* (*start)(void*), void* argument) {
  if (s_next == nullptr) return EAGAIN;
  if (!CrashHandlersActive()) return s_next(thread, attributes, start, argument);
  ThreadLaunch* launch = new (std::nothrow) ThreadLaunch{start, argument};
  if (launch == nullptr) return s_next(thread, attributes, start, argument);
  const int result = s_next(thread, attributes, &StartWithAltStack, launch);
  if (result != 0) delete launch;
  return result;
}

#endif
