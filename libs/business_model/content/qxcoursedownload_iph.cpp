// The bridge posts a task holding the whole result, so nothing the worker owned is touched
// after it returns, and a manager that went away meanwhile is simply not called.
#include "libs/business_model/content/qxcoursedownload_iph.h"

#include <utility>

#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"

QXCourseDownload_Iph::QXCourseDownload_Iph(QXCourseDownload* manager)
    : m_target(std::make_shared<QXCourseDownload*>(manager)) {
  if (!manager) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "qxcoursedownload is null!");
}

QXCourseDownload_Iph::~QXCourseDownload_Iph() { *m_target = nullptr; }

void QXCourseDownload_Iph::Detach() { *m_target = nullptr; }

void QXCourseDownload_Iph::GoOnDownload_iph(QXUnpackResult result) {
  std::shared_ptr<QXCourseDownload*> target = m_target;
  qx::RunLoop::Main().PerformOnMain([target, result = std::move(result)]() {
    if (QXCourseDownload* manager = *target) manager->GoOnDownload(result);
  });
}
