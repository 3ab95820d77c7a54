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

// Where gameshell-desktop puts a desktop entry and its icon: the user's data
// folder as the desktop's base-directory rules name it ($XDG_DATA_HOME, else
// ~/.local/share); empty when neither names an absolute folder.
std::string DesktopDataHome();

// The list's text for a data folder ending in "/" and the launcher's
// executable name (its log is that name, without a three-letter extension,
// plus ".txt").  When the game has been added to the desktop's menu, the
// list names its desktop entry and icon in dataHome first.
std::string UninstallListText(const std::string& userPath, const std::string& exeName,
                              const std::string& dataHome = DesktopDataHome());

// Writes the list to `path` unless it already holds exactly that text.
// Returns 1 when written, 0 when it was already right, -1 on failure.
int RefreshUninstallList(const char* path, const std::string& text);
