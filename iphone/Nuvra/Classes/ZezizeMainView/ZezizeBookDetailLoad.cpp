// The book detail load: the cover file is found by the same rule the rows store it under.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"

#include <fstream>
#include <iterator>
#include <string>

#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"

namespace {

std::string Field(const NuvraDetail& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? std::string() : it->second;
}

}  // namespace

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
  views.activity->stopAnimating();
  if (!reply.record) {
    views.abstract->setText(kZezizeBookDetailFailedText);
    return;
  }
  const NuvraDetail& d = *reply.record;
  if (reply.cover) views.cover->setImage(reply.cover);
  views.title->setText(Field(d, "Title"));
  views.author->setText(Field(d, "Creator"));
  views.date->setText(Field(d, "PublishDate"));
  views.publisher->setText(Field(d, "Publisher"));
  views.isbn->setText(Field(d, "ISBN"));
  views.abstract->setText("        " + Field(d, "Abstract"));
}
