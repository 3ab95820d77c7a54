/*
 * Builds the result in one pass from three slices: the receiver's code units before the range, the
 * replacement, then the receiver's code units after it; the receiver itself is not changed.
 */
#include "app/ReplaceSubString.h"

appshell::UString stringByReplacingRange(const appshell::UString& receiver, appshell::Range range,
                                         const appshell::UString& replacement) {
  const size_t length = receiver.size();
  // Written as a subtraction so that location plus length cannot overflow: with size 5 and
  // location 3, a length of 3 fails because 3 > 2.
  if (range.location > length || range.length > length - range.location) return appshell::UString();
  appshell::UString result;
  result.reserve(length + replacement.size() - range.length);
  result.append(receiver, 0, range.location);
  result.append(replacement);
  result.append(receiver, range.location + range.length, appshell::UString::npos);
  return result;
}
