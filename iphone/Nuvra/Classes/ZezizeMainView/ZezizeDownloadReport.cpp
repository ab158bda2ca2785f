// The shared download report: a progress of 1 marks the record complete, so only a finished
// item may reach it.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"

#include <cstdlib>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"

// Turns the download queue's reports into stored progress and into what a book's controls show.
// ZezizeRecordDownloadReport writes a report to the book database and ZezizeFollowDownloadReport
// passes it to a row or the detail, both taking the fraction from ZezizeDownloadProgress.
// ZezizeQueuedBookState turns a file's place in the queue into a state that
// ZezizeShowDownloadState can draw. The sizes arrive as text: 50 received of 200 gives 0.25, and a
// total of 0 or one that is not a number gives 0 instead of a division by zero.
float ZezizeDownloadProgress(const PLOV_File& file, int status) {
  float progress = 0;
  if (std::atoll(file.receiveSize.c_str()) >= 1) {
    double size = std::atof(file.fileSize.c_str());
    progress = size > 0 ? static_cast<float>(std::atof(file.receiveSize.c_str()) / size) : 0;
  }
  // All bytes can be in before the item is done: 200 of 200 while still running is held at 0.99,
  // so the database does not take the record for complete.
  if (status != PLOV_File::kDone && progress >= 1.0f) progress = 0.99f;
  return progress;
}

void ZezizeRecordDownloadReport(const PLOV_File& file, int status) {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  db->updateDownLoadInfo(file.fileURL, ZezizeDownloadProgress(file, status));
  if (status == PLOV_File::kDone) {
    db->updateBookBaseInfo(file.fileURL, file.fileName, file.fileType,
                           std::atoll(file.fileSize.c_str()));
  }
}

int ZezizeQueuedBookState(const std::string& bookUrl) {
  switch (PLOV_DownloadManager::shareDownloadManager()->isFileInQueue(bookUrl)) {
    case PLOV_DownloadManager::kNotQueued:
    case PLOV_DownloadManager::kInactive:
      return bookItemCell::kCanDownload;
    case PLOV_DownloadManager::kActive:
      return bookItemCell::kDownloading;
    case PLOV_DownloadManager::kComplete:
      return bookItemCell::kDownloaded;
    default:
      // Not a state: ZezizeShowDownloadState answers false to it and leaves the controls as they
      // were.
      return -1;
  }
}

bool ZezizeShowDownloadState(KVButton& button, qx::ui::ProgressView& progress, int status) {
  switch (status) {
    case bookItemCell::kCanDownload:
      button.setHidden(false);
      button.setTitle(bookItemCell::kDownloadTitle, qx::ui::StateNormal);
      progress.setHidden(true);
      return true;
    case bookItemCell::kDownloading:
      button.setHidden(true);
      progress.setHidden(false);
      return true;
    case bookItemCell::kDownloaded:
      button.setHidden(true);
      progress.setHidden(true);
      return true;
    default:
      return false;
  }
}

int ZezizeQueueBookFiles(const std::vector<std::string>& urls) {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  int queued = 0;
  for (const std::string& url : urls) {
    // Only complete files are passed over; an inactive or already active address is handed to the
    // queue again and counted. Of three addresses, one empty, one complete and one new, the result
    // is 1.
    if (url.empty() || queue->isFileInQueue(url) == PLOV_DownloadManager::kComplete) continue;
    queue->addFileUrlToQueue(url, "books");
    ++queued;
  }
  return queued;
}

void ZezizeFollowDownloadReport(const PLOV_File& file, int status, qx::ui::ProgressView& progress,
                                const std::function<void(int)>& setState) {
  switch (status) {
    case PLOV_File::kDone:
      setState(bookItemCell::kDownloaded);
      break;
    case PLOV_File::kRunning:
      // Moves the bar only; setState is not called while the file runs, so the controls must
      // already show the downloading state.
      progress.setProgress(ZezizeDownloadProgress(file, status));
      break;
    // Goes back to the downloadable state, which brings the button back so that the user can ask
    // again.
    case PLOV_File::kTimedOut:
      setState(bookItemCell::kCanDownload);
      break;
    default:
      break;
  }
}
