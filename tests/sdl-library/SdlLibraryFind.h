#pragma once

/* Which SDL 1.2 library this process runs on. */
#ifdef __cplusplus
extern "C" {
#endif

/* Writes "<path of the mapped libSDL-1.2>\t<major.minor.patch>" into `out`;
 * 0 when no libSDL-1.2 is mapped. */
int SdlLibraryDescribe(char* out, unsigned long size);

#ifdef __cplusplus
}
#endif
