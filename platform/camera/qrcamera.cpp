// The worker reads and decodes; every result goes back with its text inside a posted task that
// first checks the camera still wants it (Stop clears that on the main thread, so a task that
// runs afterwards drops its text). A folder of pictures is one piece of external work from
// Start to its last posted result, so virtual time in tests cannot pass frames still under
// way; a real camera holds external work only while a frame is decoded.
#include "platform/camera/qrcamera.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zbar.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/camera/qrdecode.h"
#include "platform/foundation/runloop.h"

using namespace zbar;  // the header wraps its C interface in this namespace under C++

namespace qx::camera {

namespace {

DeviceOpener& Opener() {
  static DeviceOpener opener;
  return opener;
}

std::string& PathSetting() {
  static std::string path;
  return path;
}

int DefaultOpen(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && e.path().extension() == ".png") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

void SetDeviceOpener(DeviceOpener opener) { Opener() = std::move(opener); }

void SetDevicePath(const std::string& path) { PathSetting() = path; }

std::string DevicePath() {
  if (!PathSetting().empty()) return PathSetting();
  const char* env = std::getenv("QX_CAMERA_DEVICE");
  return env && *env ? env : "/dev/video0";
}

struct QRCamera::Shared {
  std::atomic<bool> stop{false};
  bool wanted = true;  // main thread only
  ReadHandler handler;
};

QRCamera::~QRCamera() { Stop(); }

OpenStatus QRCamera::Open() {
  path_ = DevicePath();
  const DeviceOpener& opener = Opener();
  int fd = opener ? opener(path_) : DefaultOpen(path_);
  if (fd < 0) {
    status_ = (fd == -EACCES || fd == -EPERM) ? OpenStatus::kDenied : OpenStatus::kNoDevice;
    return status_;
  }
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  ::close(fd);
  folder_ = ok && S_ISDIR(st.st_mode);
  status_ = ok && (folder_ || S_ISCHR(st.st_mode)) ? OpenStatus::kOpen : OpenStatus::kNoDevice;
  return status_;
}

bool QRCamera::Start(ReadHandler handler) {
  if (status_ != OpenStatus::kOpen || isRunning() || !handler) return false;
  shared_ = std::make_shared<Shared>();
  shared_->handler = std::move(handler);
  auto shared = shared_;
  auto deliver = [shared](std::string text) {
    RunLoop::Main().Post([shared, text = std::move(text)] {
      if (shared->wanted && shared->handler) shared->handler(text);
    });
  };
  if (folder_) {
    auto work = std::make_shared<ExternalWork>();
    worker_ = std::thread([shared, deliver, work, files = PicturesIn(path_)]() mutable {
      QRDecoder decoder;
      std::vector<uint8_t> bytes;
      Frame frame;
      for (const std::string& f : files) {
        if (shared->stop) break;
        if (!ReadFile(f, bytes) || !DecodePngFrame(bytes.data(), bytes.size(), frame)) continue;
        std::vector<std::string> texts = decoder.Decode(frame);
        if (!texts.empty()) deliver(texts.front());
      }
      work.reset();  // after the last post, so the loop sees every result before time moves on
    });
    return true;
  }
  worker_ = std::thread([shared, deliver, path = path_] {
    zbar_video_t* video = zbar_video_create();
    if (zbar_video_open(video, path.c_str()) == 0 && zbar_negotiate_format(video, nullptr) == 0 &&
        zbar_video_enable(video, 1) == 0) {
      QRDecoder decoder;
      Frame frame;
      while (!shared->stop) {
        zbar_image_t* image = zbar_video_next_image(video);
        if (!image) break;
        ExternalWork work;
        zbar_image_t* grey = zbar_image_convert(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_destroy(image);
        if (!grey) continue;
        frame.width = static_cast<int>(zbar_image_get_width(grey));
        frame.height = static_cast<int>(zbar_image_get_height(grey));
        const auto* data = static_cast<const uint8_t*>(zbar_image_get_data(grey));
        frame.grey.assign(data, data + zbar_image_get_data_length(grey));
        zbar_image_destroy(grey);
        std::vector<std::string> texts = decoder.Decode(frame);
        if (!texts.empty()) deliver(texts.front());
      }
      zbar_video_enable(video, 0);
    }
    zbar_video_destroy(video);
  });
  return true;
}

void QRCamera::Stop() {
  if (shared_) {
    shared_->wanted = false;
    shared_->stop = true;
  }
  if (worker_.joinable()) worker_.join();
  shared_.reset();
}

}  // namespace qx::camera
