// QXCourseDownload_Iph: the way back from the unpacking worker to the download manager. The
// worker hands its result over and returns at once; the manager gets it on the main run loop.
#pragma once
#include <memory>

#include "libs/business_model/content/qxcourseunpack.h"

class QXCourseDownload;

/// Made on the main thread; GoOnDownload_iph may be called from any thread. After Detach
/// (main thread), results still in flight are dropped instead of reaching the manager.
class QXCourseDownload_Iph {
 public:
  explicit QXCourseDownload_Iph(QXCourseDownload* manager);
  ~QXCourseDownload_Iph();
  QXCourseDownload_Iph(const QXCourseDownload_Iph&) = delete;
  QXCourseDownload_Iph& operator=(const QXCourseDownload_Iph&) = delete;

  /// Posts the result to the main run loop without waiting.
  void GoOnDownload_iph(QXUnpackResult result);
  /// Main thread: the manager is going away.
  void Detach();

 private:
  // Read and cleared on the main thread only; the posted task shares it.
  std::shared_ptr<QXCourseDownload*> m_target;
};
