// The book database's side of a download queue report, shared by every holder of the
// queue's delegate role (the application, the lists, the detail).
#pragma once
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_File.h"

/// received ÷ total when at least one byte arrived, else 0; below 1 until the item is done.
float ZezizeDownloadProgress(const PLOV_File& file, int status);
/// Records the progress of the item's address and, when it is done (status 7), the file's
/// name, format and size. Main thread.
void ZezizeRecordDownloadReport(const PLOV_File& file, int status);
