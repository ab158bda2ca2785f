// Book covers: the loader keeps one table of tickets; a fetch result or a decoded picture
// comes back to the main loop with its ticket, and a ticket cancelled meanwhile (a row reused
// for another book) finds nobody waiting, so a stale cover is never shown.
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/runloop.h"

using qx::ui::Image;
using qx::ui::ImagePtr;

std::string BookCoverFileName(const std::string& identifier) {
  if (identifier.find("..") != std::string::npos) return std::string();
  std::string name;
  for (char c : identifier) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7f) return std::string();
    if (c != '/') name += c;
  }
  if (name.empty()) return std::string();
  return name + ".jpg";
}

std::string BookCoverFolder() { return PLOV_CommonStuff::getAppLibCaches() + "/cover"; }

std::string BookCoverPath(const std::string& identifier) {
  std::string name = BookCoverFileName(identifier);
  return name.empty() ? std::string() : BookCoverFolder() + "/" + name;
}

ImagePtr DecodeBookCover(const std::string& bytes) {
  ImagePtr image = Image::fromData(bytes, 2);
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  if (image->pixelWidth() <= kCoverPixelWidth && image->pixelHeight() <= kCoverPixelHeight) {
    return image;
  }
  // Shrunk to fit, keeping the shape: a row holds dozens of covers, never full-size photos.
  double fx = double(kCoverPixelWidth) / image->pixelWidth();
  double fy = double(kCoverPixelHeight) / image->pixelHeight();
  double f = std::min(fx, fy);
  double w = std::max(1.0, std::floor(image->pixelWidth() * f)) / image->scale();
  double h = std::max(1.0, std::floor(image->pixelHeight() * f)) / image->scale();
  return image->scaledTo(qx::ui::Size(w, h));
}

BookCoverLoader& BookCoverLoader::Shared() {
  static BookCoverLoader* loader = new BookCoverLoader();  // lives with the process
  return *loader;
}

BookCoverLoader::BookCoverLoader() {
  IMGetImageListener* listener = this;
  for (size_t i = 0; i < kParallelFetches; ++i) web_.push_back(std::make_unique<QXWebImage>(listener));
}

int BookCoverLoader::Load(const std::string& identifier, const std::string& url, Done done) {
  const int ticket = next_++;
  waiting_[ticket] = std::move(done);
  const std::string path = BookCoverPath(identifier);
  if (path.empty()) {
    qx::dispatch::AsyncMain([this, ticket] { Finish(ticket, nullptr); });
    return ticket;
  }
  PLOV_CommonStuff::createDir(BookCoverFolder());
  paths_[ticket] = path;
  if (PLOV_CommonStuff::isPathExist(path)) {
    Decode(ticket, path);
    return ticket;
  }
  // QXWebImage answers a refused address at once, inside this call.
  ++fetches_;
  QXWebImage& web = *web_[std::hash<std::string>()(path) % web_.size()];
  if (web.GetFromUrlToFile(ticket, url.c_str(), path)) Decode(ticket, path);
  return ticket;
}

void BookCoverLoader::Cancel(int ticket) {
  waiting_.erase(ticket);
  paths_.erase(ticket);
}

void BookCoverLoader::OnFinish(void*, int result, int id) {
  if (result == 719 && id == 0) return;  // offline: the waiting rows keep their indicator
  ++answered_;
  auto it = paths_.find(id);
  if (it == paths_.end()) return;
  if (result != 0) {
    Finish(id, nullptr);
    return;
  }
  Decode(id, it->second);
}

void BookCoverLoader::Decode(int ticket, const std::string& path) {
  static const qx::dispatch::QueuePtr queue = qx::dispatch::CreateConcurrentQueue("com.plov.cellQueue");
  qx::dispatch::Async(queue, [this, ticket, path] {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImagePtr image = in.is_open() ? DecodeBookCover(bytes) : nullptr;
    if (!image) PLOV_CommonStuff::removeFile(path);  // a later load fetches it again
    qx::dispatch::AsyncMain([this, ticket, image] { Finish(ticket, image); });
  });
}

void BookCoverLoader::Finish(int ticket, ImagePtr image) {
  auto it = waiting_.find(ticket);
  paths_.erase(ticket);
  if (it == waiting_.end()) return;
  Done done = std::move(it->second);
  waiting_.erase(it);
  done(std::move(image));
}
