// Callbacks that cross the library boundary (GetPasswdCallback,
// EnumEntriesCallback, OptimizeCallback); defined once with the other boundary
// types.
#pragma once

#include "qbx_types.h"
