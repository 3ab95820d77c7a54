#pragma once

// Whether LoadDll may look for a bare file name in the current directory.
// Only while the current directory is the one the launcher chose (the bundle's
// Resources folder): when that change failed, the folder the process happened
// to be started from is not trusted with code.
void SetCurrentDirTrusted(bool trusted);
bool IsCurrentDirTrusted();
