#pragma once

// The launcher is an executable linked with -rdynamic; the engine library it
// loads resolves its host names against it.  Only what carries this macro is
// meant as part of that surface.
#define LAUNCHER_API __attribute__((visibility("default")))
