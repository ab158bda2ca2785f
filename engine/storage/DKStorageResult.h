// Result codes of the package storage: the shared package codes every storage call may return,
// and the site codes of each module (module * 10,000 + site) naming the step that failed.
#pragma once
#include "engine/base/DKBaseTypes.h"

// Package container: handing out content (module 1005).
enum : long {
  DKR_ZPR_COPY_EXTRACT = 10052350,
  DKR_ZPR_COPY_NOSTREAM = 10052351,               // (direct)
  DKR_ZPR_COPY_OPEN = 10052352,
};
