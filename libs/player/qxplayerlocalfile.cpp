// The downloaded file of a courseware, as the course download manager keeps it.
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/player/qxplayerutility.h"

std::string PlayerStoredLocalFile(const char* coursewareId) {
  if (!coursewareId || !*coursewareId) return "";
  return QXCourseDownload::GetInstance()->GetLocalFilePath(coursewareId);
}
