/* Preloaded into every process of a test run on another SDL 1.2 library.
 * A process that has libSDL-1.2 mapped appends one line to
 * $GAMESHELL_SDL_EVIDENCE/<pid>: the library's path and the version it
 * reports.  It links nothing but libc, so processes without SDL stay as they
 * were. */
#define _GNU_SOURCE
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "SdlLibraryFind.h"

__attribute__((constructor)) static void RecordSdlLibrary(void) {
  const char* folder = getenv("GAMESHELL_SDL_EVIDENCE");
  char line[PATH_MAX + 64];
  if (folder == NULL || *folder == '\0' || !SdlLibraryDescribe(line, sizeof line)) return;
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/%ld", folder, (long)getpid());
  FILE* f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}
