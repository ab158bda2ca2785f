// QRCamera: the camera of the QR scanner. Open() checks the device; Start() reads frames on a
// worker thread, decodes each one and hands the first QR text of every frame that has one to
// the main run loop. The device is a V4L2 camera (through zbar's video input) or, for tests
// and demos, a folder of PNG pictures played once in name order. Main thread only.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qx::camera {

enum class OpenStatus {
  kOpen,      // frames can be read
  kNoDevice,  // no camera at the path, or it cannot be used
  kDenied,    // the system refused access (EACCES / EPERM)
};

/// Opens `path` read-only and answers a descriptor, or -errno. The default is open(2); tests
/// replace it, since they run as root and file modes deny them nothing.
using DeviceOpener = std::function<int(const std::string& path)>;
/// Empty restores open(2).
void SetDeviceOpener(DeviceOpener opener);
/// Default "/dev/video0", or the environment variable QX_CAMERA_DEVICE. Empty restores it.
void SetDevicePath(const std::string& path);
std::string DevicePath();

class QRCamera {
 public:
  /// Main thread; one call per decoded frame that holds a QR code.
  using ReadHandler = std::function<void(const std::string& text)>;

  QRCamera() = default;
  ~QRCamera();
  QRCamera(const QRCamera&) = delete;
  QRCamera& operator=(const QRCamera&) = delete;

  /// Probes the device through the opener; nothing is read yet.
  OpenStatus Open();
  OpenStatus status() const { return status_; }
  /// Starts the frames after a successful Open(); otherwise does nothing and answers false.
  bool Start(ReadHandler handler);
  /// Stops the worker and waits for it; no handler call arrives after it returns.
  void Stop();
  bool isRunning() const { return worker_.joinable(); }

 private:
  struct Shared;
  std::string path_;
  bool folder_ = false;
  OpenStatus status_ = OpenStatus::kNoDevice;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace qx::camera
