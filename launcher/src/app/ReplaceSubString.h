#pragma once

#include "platform/appshell/UString.h"

// A new string: the receiver's code units before range, all of replacement,
// then the receiver's code units from the range's end.  A range that does not
// lie inside the receiver gives an empty string.
appshell::UString stringByReplacingRange(const appshell::UString& receiver, appshell::Range range,
                                         const appshell::UString& replacement);
