// Writes the bundle's uninstall list at assembly time, with the same text the
// game itself would write for that data folder.
//
//   samplegame_uninstall_list DATAFOLDER EXENAME OUTFILE [DESKTOPDATAHOME]
//
// Folders that start with "~/" are taken in the home of whoever uninstalls,
// which is what a bundle installed for every user needs.
#include <cstdio>
#include <string>

#include "UninstallList.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s DATAFOLDER EXENAME OUTFILE [DESKTOPDATAHOME]\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string text =
      argc == 5 ? UninstallListText(folder, argv[2], argv[4]) : UninstallListText(folder, argv[2]);
  return RefreshUninstallList(argv[3], text) < 0 ? 1 : 0;
}
