/*
 * Finds the libSDL-1.2 mapped into the current process by walking the loader's list of loaded
 * objects, then asks that same copy for its version through SDL_Linked_Version.
 */
#define _GNU_SOURCE
#include "SdlLibraryFind.h"

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <string.h>

/* Laid out as SDL 1.2's SDL_version. */
typedef struct {
  unsigned char major, minor, patch;
} Version;

static int FindSdl(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  /* The first object whose path contains /libSDL-1.2.so wins, which also covers suffixed names
     such as libSDL-1.2.so.0; returning 1 stops dl_iterate_phdr. */
  if (info->dlpi_name != NULL && strstr(info->dlpi_name, "/libSDL-1.2.so") != NULL) {
    *(const char**)data = info->dlpi_name;
    return 1;
  }
  return 0;
}

int SdlLibraryDescribe(char* out, unsigned long size) {
  const char* path = NULL;
  dl_iterate_phdr(FindSdl, &path);
  if (path == NULL) return 0;
  /* Asked of the library itself: the loader already holds it. */
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  const Version* (*linked)(void) = NULL;
  if (handle != NULL) *(void**)&linked = dlsym(handle, "SDL_Linked_Version");
  const Version* v = linked != NULL ? linked() : NULL;
  if (v != NULL)
    snprintf(out, size, "%s\t%d.%d.%d", path, v->major, v->minor, v->patch);
  else
    snprintf(out, size, "%s\t?", path);
  if (handle != NULL) dlclose(handle);
  return 1;
}
