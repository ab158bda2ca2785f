// The download queue as the book rows and the detail see it: the states their download
// controls show, the queueing of a book's files, and the book database's side of a queue
// report, shared by every holder of the queue's delegate role (the application, the lists,
// the detail).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_File.h"
#include "platform/ui/controllers/activityindicator.h"

/// received ÷ total when at least one byte arrived, else 0; below 1 until the item is done.
float ZezizeDownloadProgress(const PLOV_File& file, int status);
/// Records the progress of the item's address and, when it is done (status 7), the file's
/// name, format and size. Main thread.
void ZezizeRecordDownloadReport(const PLOV_File& file, int status);

// The states below are bookItemCell::State's numbers, which the detail shares.
/// The state for a book file's place in the queue; -1 for a place the queue does not name.
int ZezizeQueuedBookState(const std::string& bookUrl);
/// Shows `status` on a download button and its progress; false for any other number, which
/// changes nothing.
bool ZezizeShowDownloadState(KVButton& button, qx::ui::ProgressView& progress, int status);
/// Queues under "books" each address that is not empty and not complete yet; how many were.
int ZezizeQueueBookFiles(const std::vector<std::string>& urls);
/// Follows one queue report about the book's file: the progress while it runs, else the
/// state it moves to through `setState`.
void ZezizeFollowDownloadReport(const PLOV_File& file, int status, qx::ui::ProgressView& progress,
                                const std::function<void(int)>& setState);
