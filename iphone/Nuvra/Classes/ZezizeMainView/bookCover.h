// Book covers: the one rule that names a book's cover file in the caches folder's "cover"
// (every reader and writer uses it), the decoding of cover bytes, and the shared loader that
// fetches each cover once and decodes it off the main thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/network/qxwebimage.h"
#include "platform/ui/image.h"

/// The identifier without "/", then ".jpg"; "" when the identifier is empty, has nothing
/// left, or holds a backslash, "..", NUL or another control character (no cover file then).
std::string BookCoverFileName(const std::string& identifier);
/// "<caches>/cover".
std::string BookCoverFolder();
/// The cover file of the identifier in BookCoverFolder(); "" when it has none.
std::string BookCoverPath(const std::string& identifier);

/// Decodes cover bytes (JPEG, PNG, GIF) and scales them to at most kCoverPixels; null for
/// anything that does not decode. Any thread.
qx::ui::ImagePtr DecodeBookCover(const std::string& bytes);
constexpr int kCoverPixelWidth = 180;   // the detail's 90-point cover at scale 2
constexpr int kCoverPixelHeight = 240;

/// Main thread. Every row and the detail share one instance.
class BookCoverLoader : private IMGetImageListener {
 public:
  /// Covers fetched side by side; each cover file always goes through the same fetcher, so
  /// rows asking for one cover at once share its fetch.
  static constexpr size_t kParallelFetches = 4;

  using Done = std::function<void(qx::ui::ImagePtr)>;
  static BookCoverLoader& Shared();

  /// Loads the identifier's cover: the cached file, or else `url` fetched into it. `done`
  /// runs later on the main loop with the picture or null (no cover file, fetch failed, bytes
  /// that do not decode: such a file is deleted so a later load fetches it again). Answers a
  /// ticket for Cancel; after Cancel `done` never runs.
  int Load(const std::string& identifier, const std::string& url, Done done);
  void Cancel(int ticket);

  /// Fetches started, and answered, since the process began (tests, benchmarks).
  size_t fetchCount() const { return fetches_; }
  size_t answeredCount() const { return answered_; }

 private:
  BookCoverLoader();
  void OnFinish(void* userData, int result, int id) override;
  void Decode(int ticket, const std::string& path);
  void Finish(int ticket, qx::ui::ImagePtr image);

  std::vector<std::unique_ptr<QXWebImage>> web_;
  std::map<int, Done> waiting_;
  std::map<int, std::string> paths_;
  int next_ = 1;
  size_t fetches_ = 0;
  size_t answered_ = 0;
};
