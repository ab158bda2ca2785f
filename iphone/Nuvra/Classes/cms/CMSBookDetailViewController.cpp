// CMSBookDetailViewController: the request and the cover file are read on a queue of the
// screen's own; the cover file is named by the same rule the rows store it under.
#include "iphone/Nuvra/Classes/cms/CMSBookDetailViewController.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

std::string Field(const NuvraDetail& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? std::string() : it->second;
}

std::shared_ptr<Label> MakeLabel(const Rect& frame, double size) {
  auto l = View::make<Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setFont(Font::systemFont(size));
  return l;
}

}  // namespace

CMSBookDetailViewController::~CMSBookDetailViewController() {
  if (activityView_) activityView_->stopAnimating();
}

void CMSBookDetailViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();
  View* root = view();
  root->setBackgroundColor(Color::rgb255(232, 227, 221));
  auto header = View::make<View>(Rect(0, 0, 320, 170));
  header->setBackgroundColor(Color::rgb255(225, 241, 255));
  root->addSubview(header);
  coverImageView_ = View::make<ImageView>(Rect(15, 20, 90, 120));
  coverImageView_->setImage(Image::named("defaultBookCover.jpg"));
  root->addSubview(coverImageView_);
  auto highlight = View::make<ImageView>(Rect(15, 20, 90, 120));
  highlight->setImage(Image::named("defaultBookHightline.png"));
  root->addSubview(highlight);
  tilteLabel_ = MakeLabel(Rect(120, 20, 180, 22), 18);
  authorLabel_ = MakeLabel(Rect(120, 45, 180, 18), 12);
  publisherLabel_ = MakeLabel(Rect(120, 70, 180, 18), 12);
  publisherDate_ = MakeLabel(Rect(120, 95, 80, 18), 12);
  publisherISBN_ = MakeLabel(Rect(120, 120, 180, 18), 12);
  for (const auto& l : {tilteLabel_, authorLabel_, publisherLabel_, publisherDate_, publisherISBN_}) {
    root->addSubview(l);
  }
  auto panel = View::make<View>(Rect(0, 170, 320, 200));
  panel->setBackgroundColor(Color::whiteColor());
  detailTextView_ = View::make<TextView>(Rect(15, 0, 285, 200));
  detailTextView_->setBackgroundColor(Color::clear());
  detailTextView_->setEditable(false);
  detailTextView_->setFont(Font::systemFont(18));
  panel->addSubview(detailTextView_);
  root->addSubview(panel);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, root->bounds().size.height - 104));
  activityView_->setBackgroundColor(Color::whiteColor());
  root->addSubview(activityView_);
  activityView_->startAnimating();
  layoutFootView();
}

void CMSBookDetailViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
  if (isFirstLoad_) return;
  isFirstLoad_ = true;
  loadDatas();
}

void CMSBookDetailViewController::loadDatas() {
  if (metaid_.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "error");
    return;
  }
  view();
  activityView_->startAnimating();
  std::weak_ptr<ViewController> weak = weak_from_this();
  const std::string metaid = metaid_;
  qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadItemDataQueue"), [weak, metaid] {
    std::optional<NuvraDetail> record = NuvraPlatform::sharePlatform()->cmsbookDetail(metaid);
    ImagePtr cover;
    if (record) {
      const std::string path = BookCoverPath(Field(*record, "Identifier"));
      std::ifstream in(path, std::ios::binary);
      if (!path.empty() && in.is_open()) {
        cover = DecodeBookCover(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
      }
    }
    qx::dispatch::AsyncMain([weak, record, cover] {
      auto self = std::static_pointer_cast<CMSBookDetailViewController>(weak.lock());
      if (!self) return;
      self->activityView_->stopAnimating();
      if (!record) {
        self->detailTextView_->setText(kFailedText);
        return;
      }
      if (cover) self->coverImageView_->setImage(cover);
      self->tilteLabel_->setText(Field(*record, "Title"));
      self->authorLabel_->setText(Field(*record, "Creator"));
      self->publisherDate_->setText(Field(*record, "PublishDate"));
      self->publisherLabel_->setText(Field(*record, "Publisher"));
      self->publisherISBN_->setText(Field(*record, "ISBN"));
      self->detailTextView_->setText("        " + Field(*record, "Abstract"));
    });
  });
}
