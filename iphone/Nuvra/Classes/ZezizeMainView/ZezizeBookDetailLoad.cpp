// The book detail screens' shared parts: the cover file is found by the same rule the rows
// store it under.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"

#include <fstream>
#include <iterator>
#include <string>

#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

// A missing key reads as an empty string, so an incomplete record leaves blank labels instead of
// failing.
std::string Field(const NuvraDetail& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? std::string() : it->second;
}

}  // namespace

// The highlight has the cover's frame and is added after it, so it lies on top. Only the cover is
// returned, since its image is the one a reply replaces.
std::shared_ptr<ImageView> ZezizeAddDetailCover(View& root) {
  auto cover = View::make<ImageView>(Rect(15, 20, 90, 120));
  cover->setImage(Image::named("defaultBookCover.jpg"));
  root.addSubview(cover);
  auto highlight = View::make<ImageView>(Rect(15, 20, 90, 120));
  highlight->setImage(Image::named("defaultBookHightline.png"));
  root.addSubview(highlight);
  return cover;
}

std::shared_ptr<TextView> ZezizeAddDetailAbstract(View& root, double height) {
  auto panel = View::make<View>(Rect(0, 170, 320, height));
  panel->setBackgroundColor(Color::whiteColor());
  auto text = View::make<TextView>(Rect(15, 0, 285, 200));
  text->setEditable(false);
  text->setFont(Font::systemFont(18));
  text->setBackgroundColor(Color::clear());
  panel->addSubview(text);
  root.addSubview(panel);
  return text;
}

// Must be added after the other views to cover them. The bottom 104 points stay free: a root 480
// tall gives a cover 376 tall.
std::shared_ptr<ActivityIndicatorView> ZezizeAddDetailLoading(View& root) {
  auto loading = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  loading->setFrame(Rect(0, 0, 320, root.bounds().size.height - 104));
  loading->setBackgroundColor(Color::whiteColor());
  root.addSubview(loading);
  return loading;
}

// Touches no view, which is what lets it run off the main thread. Without a record it returns at
// once and no file is opened; a cover that cannot be opened just leaves reply.cover null, and the
// texts are still delivered.
ZezizeBookDetailReply ZezizeReadBookDetail(const std::function<std::optional<NuvraDetail>()>& request,
                                           const char* coverKey) {
  ZezizeBookDetailReply reply;
  reply.record = request();
  if (!reply.record) return reply;
  const std::string path = BookCoverPath(Field(*reply.record, coverKey));
  std::ifstream in(path, std::ios::binary);
  if (!path.empty() && in.is_open()) {
    reply.cover = DecodeBookCover(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return reply;
}

void ZezizeShowBookDetail(const ZezizeBookDetailReply& reply, const ZezizeBookDetailViews& views) {
  // Stopped before the record is tested, so a failed request ends the loading state as well.
  views.activity->stopAnimating();
  if (!reply.record) {
    views.abstract->setText(kZezizeBookDetailFailedText);
    return;
  }
  const NuvraDetail& d = *reply.record;
  // Without a decoded cover the default picture set by ZezizeAddDetailCover stays.
  if (reply.cover) views.cover->setImage(reply.cover);
  views.title->setText(Field(d, "Title"));
  views.author->setText(Field(d, "Creator"));
  views.date->setText(Field(d, "PublishDate"));
  views.publisher->setText(Field(d, "Publisher"));
  views.isbn->setText(Field(d, "ISBN"));
  views.abstract->setText("        " + Field(d, "Abstract"));
}
