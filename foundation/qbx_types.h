// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
/* qbx_types.h: the types that cross the library boundary, defined once for the
 * public C header (api/qbx.h), the foundation and the storage engine. Plain C. */
#ifndef QBX_TYPES_H
#define QBX_TYPES_H

#include <stdint.h>

/* Local time of an entry, 16 bytes; the day of month comes before the day of
 * week, unlike struct tm. */
typedef struct TEntryTime {
    int16_t wYear;
    int16_t wMonth;     /* 1..12 */
    int16_t wDay;       /* day of month */
    int16_t wDayOfWeek; /* 0 = Sunday */
    int16_t wHour;
    int16_t wMinute;
    int16_t wSecond;
    int16_t wMilliseconds;
} TEntryTime;

/* Asked for a password: kind 1 with (document path, "") or kind 0 with
 * (folder path, folder hint). Returns the typed password, which must stay valid
 * until the call returns, or null when the user cancels. */
typedef const char *(*GetPasswdCallback)(const char *name, const char *caption, int kind);

/* One call per entry of an enumeration: isFolder is 1 for a folder and 0 for a
 * file; user is the caller's value passed through. Returning 0 stops the walk. */
typedef uint8_t (*EnumEntriesCallback)(int isFolder, const char *name, const char *hint,
                                       int32_t attr, intptr_t user);

/* Called after every block moved while compacting: total blocks to look at,
 * blocks moved so far, the index reached, the caller's value. Setting *stop to
 * nonzero ends the compaction early. */
typedef void (*OptimizeCallback)(int32_t total, int32_t moved, int32_t index, intptr_t user,
                                 uint8_t *stop);

/* One call per piece of a file's content, in order: the bytes (valid only
 * during the call), their count and the caller's value. Returning 0 stops the
 * reading. */
typedef uint8_t (*ReadContentCallback)(const void *data, int32_t size, intptr_t user);

/* Called as a file's content goes into or out of a document: the bytes done so
 * far, the bytes in all, the caller's value. Returning 0 stops the call. */
typedef uint8_t (*ProgressCallback)(int32_t done, int32_t total, intptr_t user);

#endif /* QBX_TYPES_H */
