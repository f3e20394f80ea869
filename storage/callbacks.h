// Callbacks that cross the library boundary. The public C header declares the
// same types under the same guard.
#pragma once

#ifndef QBX_CALLBACKS_DEFINED
#define QBX_CALLBACKS_DEFINED
#include <stdint.h>
/* Asked for a password: (document path, "", 1) or (folder path, folder hint, 0).
   Returns the typed password, or null when the user cancelled. */
typedef const char *(*GetPasswdCallback)(const char *name, const char *caption, int kind);
/* One call per child; returning 0 stops the walk. */
typedef uint8_t (*EnumEntriesCallback)(int isFolder, const char *name, const char *hint,
                                       int32_t attr, intptr_t user);
/* Called after every block moved while compacting; setting *stop ends it. */
typedef void (*OptimizeCallback)(int32_t total, int32_t moved, int32_t index, intptr_t user,
                                 uint8_t *stop);
#endif
