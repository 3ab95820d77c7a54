// Writes the bundle's uninstall list at assembly time, with the same text the
// game itself would write for that data folder.
//
//   samplegame_uninstall_list DATAFOLDER EXENAME OUTFILE
#include <cstdio>
#include <string>

#include "UninstallList.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DATAFOLDER EXENAME OUTFILE\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != '/') folder += '/';
  return RefreshUninstallList(argv[3], UninstallListText(folder, argv[2])) < 0 ? 1 : 0;
}
