// QXImageLoader: QXWebImage tells each id when its address arrived; a view's ticket is the
// id, so a view that asked again meanwhile finds its newer ticket and ignores the old answer.
// A slot does the same with a serial of its own, which dies with the cell that holds it.
#include "iphone/Classes/Common/QXImageLoader.h"

#include <cstdio>

#include "libs/business_model/qxhandler.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/imageview.h"

using namespace qx::ui;

QXImageLoader& QXImageLoader::Shared() {
  static QXImageLoader* loader = new QXImageLoader();
  return *loader;
}

QXWebImage& QXImageLoader::Web() {
  if (!web_) web_ = std::make_unique<QXWebImage>(static_cast<IMGetImageListener*>(this));
  return *web_;
}

void QXImageLoader::ResetForTesting() {
  pending_.clear();
  views_.clear();
  failed_.clear();
  web_.reset();
}

ImagePtr QXImageLoader::CachedImage(const std::string& url) {
  if (url.empty()) return nullptr;
  const char* path = Web().GetFilePath(url.c_str());
  if (!path) return nullptr;
  std::string file = path;
  // A full picture may be a camera's photo: never decoded beyond what the screen shows.
  ImagePtr image = Image::fromFileFitting(file);
  if (!image) std::remove(file.c_str());
  return image;
}

void QXImageLoader::Download(const std::string& url, Done done, bool oncePerSession) {
  int id = next_++;
  if (url.empty() || (oncePerSession && failed_.count(url))) {
    qx::RunLoop::Main().Post([done] { if (done) done(nullptr); });
    return;
  }
  // Registered first: a refused address is answered from inside GetFromUrl.
  pending_[id] = Pending{url, std::move(done)};
  if (Web().GetFromUrl(id, url.c_str())) {
    ImagePtr image = CachedImage(url);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Done d = std::move(it->second.done);
    pending_.erase(it);
    qx::RunLoop::Main().Post([d, image] { if (d) d(image); });
  }
}

void QXImageLoader::OnFinish(void*, int result, int id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending p = std::move(it->second);
  pending_.erase(it);
  ++answered_;
  ImagePtr image = result == RESULT_OK ? CachedImage(p.url) : nullptr;
  if (image) failed_.erase(p.url);
  else failed_.insert(p.url);
  if (p.done) p.done(image);
}

void QXImageLoader::SetImage(const std::shared_ptr<ImageView>& view, const std::string& url,
                             ImagePtr placeholder) {
  if (!view) return;
  for (auto it = views_.begin(); it != views_.end();) {
    auto held = it->second.lock();
    if (!held || held == view) it = views_.erase(it);
    else ++it;
  }
  view->setImage(placeholder);
  if (url.empty()) return;
  if (ImagePtr cached = CachedImage(url)) {
    view->setImage(cached);
    return;
  }
  int ticket = next_;  // the id Download is about to use
  views_[ticket] = view;
  Download(url, [this, ticket](ImagePtr image) {
    auto it = views_.find(ticket);
    if (it == views_.end()) return;
    auto target = it->second.lock();
    views_.erase(it);
    if (target && image) target->setImage(image);
  });
}

ImagePtr QXImageSlot::Load(const std::string& url, Arrived arrived, bool oncePerSession) {
  const uint64_t mine = ++*serial_;
  if (url.empty()) return nullptr;
  QXImageLoader& loader = QXImageLoader::Shared();
  if (ImagePtr cached = loader.CachedImage(url)) return cached;
  std::weak_ptr<uint64_t> serial = serial_;
  loader.Download(url, [serial, mine, arrived = std::move(arrived)](ImagePtr image) {
    auto latest = serial.lock();
    if (!latest || *latest != mine || !image || !arrived) return;
    arrived(image);
  }, oncePerSession);
  return nullptr;
}
