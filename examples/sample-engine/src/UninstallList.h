#pragma once

#include <string>

// The uninstaller's list ("uninstall.log" in the Resources folder) names what
// this game leaves in its data folder: the launcher's log, the mixer's log,
// then the folder itself and the vendor folder around it (removed only when
// empty), and last the list itself.
//
// The bundle is assembled with a list for the data folder of the user who
// assembled it; the game rewrites it when it finds itself running with
// another data folder, so that -Uninstall always removes what is really there.

// The list's text for a data folder ending in "/" and the launcher's
// executable name (its log is that name, without a three-letter extension,
// plus ".txt").
std::string UninstallListText(const std::string& userPath, const std::string& exeName);

// Writes the list to `path` unless it already holds exactly that text.
// Returns 1 when written, 0 when it was already right, -1 on failure.
int RefreshUninstallList(const char* path, const std::string& text);
