// QXImageLoader: the image download-and-cache component of the lists and cells: loads a
// picture address into an image view behind a placeholder, answers from the disk cache and
// downloads with a completion; QXImageSlot does the same for any other picture place of a
// reused cell. The cache and the fetching are QXWebImage's, so the session id still goes only
// to the learning server's host. Main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "libs/network/qxwebimage.h"
#include "platform/ui/image.h"

namespace qx::ui { class ImageView; }

class QXImageLoader : private IMGetImageListener {
 public:
  using Done = std::function<void(qx::ui::ImagePtr)>;
  /// Every list and cell shares one loader.
  static QXImageLoader& Shared();

  /// Shows `placeholder` now and the picture when it is cached or arrives. A later call for
  /// the same view supersedes this one (a reused cell never gets its old row's picture);
  /// an empty address only shows the placeholder.
  void SetImage(const std::shared_ptr<qx::ui::ImageView>& view, const std::string& url,
                qx::ui::ImagePtr placeholder);
  /// The decoded picture of the address from the disk cache, or null.
  qx::ui::ImagePtr CachedImage(const std::string& url);
  /// Fetches the picture; `done` runs once, on the main loop, with it or null (failure, or
  /// bytes that are no picture: that cache file is removed so a later load asks again).
  /// `oncePerSession` (people's pictures, drawn again at every redraw of their lists): an
  /// address whose fetch failed before in this process is not asked again, `done` gets null.
  void Download(const std::string& url, Done done, bool oncePerSession = false);
  /// Whether a fetch of the address failed in this process (not counting offline).
  bool HasFailed(const std::string& url) const { return failed_.count(url) != 0; }

  /// Fetches answered since the process began (tests, benchmarks).
  size_t answeredCount() const { return answered_; }
  /// Drops pending completions and the fetcher (tests between servers).
  void ResetForTesting();

 private:
  QXImageLoader() = default;
  void OnFinish(void* userData, int result, int id) override;
  QXWebImage& Web();

  struct Pending {
    std::string url;
    Done done;
  };
  std::set<std::string> failed_;
  std::unique_ptr<QXWebImage> web_;
  std::map<int, Pending> pending_;
  std::map<int, std::weak_ptr<qx::ui::ImageView>> views_;  // ticket -> the view it fills
  int next_ = 1;
  size_t answered_ = 0;
};

/// One picture place of a reusable cell. Each Load supersedes the one before, so a picture
/// that arrives after the cell was given another address, cleared or destroyed is dropped.
/// The owner's callback may therefore borrow the owner. Main thread.
class QXImageSlot {
 public:
  using Arrived = std::function<void(qx::ui::ImagePtr)>;
  QXImageSlot() = default;
  QXImageSlot(const QXImageSlot&) = delete;
  QXImageSlot& operator=(const QXImageSlot&) = delete;

  /// The cached picture of `url` now. Otherwise null, and `arrived` runs later with the
  /// fetched picture unless the slot was loaded, cancelled or destroyed meanwhile; an empty
  /// address or a failed fetch never calls it. `oncePerSession`: as QXImageLoader::Download.
  qx::ui::ImagePtr Load(const std::string& url, Arrived arrived, bool oncePerSession = false);
  /// Drops the picture still on its way, if any.
  void Cancel() { ++*serial_; }

 private:
  // Shared with the pending completion only to let it see whether it is still the latest.
  std::shared_ptr<uint64_t> serial_ = std::make_shared<uint64_t>(0);
};
