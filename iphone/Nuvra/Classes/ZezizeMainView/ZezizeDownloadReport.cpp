// The shared download report: a progress of 1 marks the record complete, so only a finished
// item may reach it.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"

#include <cstdlib>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"

float ZezizeDownloadProgress(const PLOV_File& file, int status) {
  float progress = 0;
  if (std::atoll(file.receiveSize.c_str()) >= 1) {
    double size = std::atof(file.fileSize.c_str());
    progress = size > 0 ? static_cast<float>(std::atof(file.receiveSize.c_str()) / size) : 0;
  }
  if (status != PLOV_File::kDone && progress >= 1.0f) progress = 0.99f;
  return progress;
}

void ZezizeRecordDownloadReport(const PLOV_File& file, int status) {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  db->updateDownLoadInfo(file.fileURL, ZezizeDownloadProgress(file, status));
  if (status == PLOV_File::kDone) {
    db->updateBookBaseInfo(file.fileURL, file.fileName, file.fileType,
                           std::atoi(file.fileSize.c_str()));
  }
}
