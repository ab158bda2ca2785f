// What the book detail screens share: the cover, abstract and loading views they lay out
// alike, and their one load: the request and the cached cover's decoding on
// "com.plov.loadItemDataQueue", the reply shown on the main loop in one step that always
// takes the loading indicator down and fills the texts whether or not a cover is cached.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

/// The abstract's text when no detail comes.
inline constexpr const char* kZezizeBookDetailFailedText = "详情加载失败";

struct ZezizeBookDetailReply {
  std::optional<NuvraDetail> record;
  qx::ui::ImagePtr cover;  // null when none is cached or it does not decode
};

/// The views a reply fills, borrowed from the screen.
struct ZezizeBookDetailViews {
  qx::ui::ActivityIndicatorView* activity;
  qx::ui::ImageView* cover;
  qx::ui::Label *title, *author, *publisher, *date, *isbn;
  qx::ui::TextView* abstract;
};

/// The default cover, with the highlight over it; answers the cover.
std::shared_ptr<qx::ui::ImageView> ZezizeAddDetailCover(qx::ui::View& root);
/// The white panel of the abstract under the header, `height` tall; answers its text.
std::shared_ptr<qx::ui::TextView> ZezizeAddDetailAbstract(qx::ui::View& root, double height);
/// The white loading cover over all but the footer; answers it.
std::shared_ptr<qx::ui::ActivityIndicatorView> ZezizeAddDetailLoading(qx::ui::View& root);

/// Off the main thread: runs `request` and decodes the cover cached for the reply's
/// `coverKey` field.
ZezizeBookDetailReply ZezizeReadBookDetail(const std::function<std::optional<NuvraDetail>()>& request,
                                           const char* coverKey);
/// Main thread.
void ZezizeShowBookDetail(const ZezizeBookDetailReply& reply, const ZezizeBookDetailViews& views);

/// Starts `screen`'s loading indicator and loads as above; the reply is dropped when the
/// screen is gone by then. `Screen` names its views as both detail screens do.
template <class Screen>
void ZezizeLoadBookDetail(Screen& screen, std::function<std::optional<NuvraDetail>()> request,
                          const char* coverKey) {
  screen.activityView()->startAnimating();
  std::weak_ptr<qx::ui::ViewController> weak = screen.weak_from_this();
  qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadItemDataQueue"),
                      [weak, request = std::move(request), coverKey] {
                        ZezizeBookDetailReply reply = ZezizeReadBookDetail(request, coverKey);
                        qx::dispatch::AsyncMain([weak, reply = std::move(reply)] {
                          auto self = std::static_pointer_cast<Screen>(weak.lock());
                          if (!self) return;
                          ZezizeShowBookDetail(reply, {self->activityView(), self->coverImageView(),
                                                       self->tilteLabel(), self->authorLabel(),
                                                       self->publisherLabel(), self->publisherDate(),
                                                       self->publisherISBN(), self->detailTextView()});
                        });
                      });
}
