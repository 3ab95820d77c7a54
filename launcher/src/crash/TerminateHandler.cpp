// An exception that nobody caught: its type and what() text are kept for the
// report, then the previous handler (the C++ library's, which prints the same
// on standard error) aborts, and the abort is reported through SIGABRT.
// This is not a signal context, so demangling may allocate.
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "crash/CrashState.h"

namespace {

std::terminate_handler s_previous = nullptr;

// Whole text on one line: a report line must stay one line.
void CopyLine(char* to, size_t size, const char* from) {
  size_t n = 0;
  for (; from != nullptr && from[n] != '\0' && n + 1 < size; ++n) {
    const unsigned char c = static_cast<unsigned char>(from[n]);
    to[n] = c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  }
  to[n] = '\0';
}

void RecordCurrentException() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return;
  CrashException& record = TheCrashException();
  int status = 0;
  char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  CopyLine(record.type, sizeof record.type, status == 0 && readable != nullptr ? readable : type->name());
  std::free(readable);
  record.message[0] = '\0';
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    CopyLine(record.message, sizeof record.message, e.what());
  } catch (...) {
    CopyLine(record.message, sizeof record.message, "(not derived from std::exception)");
  }
  record.recorded.store(true, std::memory_order_release);
}

}  // namespace

void RememberPreviousTerminateHandler() {
  s_previous = std::get_terminate();
}

void OnTerminate() {
  RecordCurrentException();
  if (s_previous != nullptr && s_previous != &OnTerminate) s_previous();
  std::abort();
}
