// The scene turns taps into page turns by area before anything reaches the application: the
// outer quarters of the view turn pages, the middle goes to the public delegate. The veil
// darkens the page by 1 - degree, the degree held to 0.2..1 so the page never goes black.
#include "NuvraKit/Source/Scene/QXKScene.h"

#include <algorithm>
#include <mutex>

#include "NuvraKit/Source/Shared/QXKLock.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKStrings.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"

namespace {
std::mutex g_makerLock;
QXKScene::ControllerMaker& Maker() {
  static QXKScene::ControllerMaker maker;
  return maker;
}

QXKDictionary StyleDictionary(const NuvraKitAnnObjectStyle& s) {
  QXKDictionary d;
  d["red"] = s.color.red;
  d["green"] = s.color.green;
  d["blue"] = s.color.blue;
  d["alpha"] = s.color.alpha;
  d["lineStyle"] = s.lineStyle;
  d["lineWidth"] = s.lineWidth;
  return d;
}
}  // namespace

QXKScene::QXKScene(std::string bookPath, QXKDocFormat docFormat)
    : bookPath_(std::move(bookPath)), docFormat_(docFormat) {}

QXKScene::~QXKScene() {
  releaseScene();
  if (view_) view_->removeFromSuperview();
}

void QXKScene::setControllerMaker(ControllerMaker maker) {
  std::lock_guard<std::mutex> hold(g_makerLock);
  Maker() = std::move(maker);
}

QXKOpenResult QXKScene::open(const std::string* password) {
  if (docEngine_) docEngine_->closeBook();
  docEngine_ = QXKDocEngine::createEngineWithType(docFormat_);
  if (!docEngine_) return QXKOpenNoEngine;
  docEngine_->setDelegate(this);
  const QXKOpenResult result = docEngine_->openBookfromPath(bookPath_, password);
  if (result != QXKOpenOK) return result;
  if (docFormat_ != QXKDocTXT) docEngine_->performOutlineInBackground();
  buildScene();
  return QXKOpenOK;
}

bool QXKScene::buildScene() {
  if (!docController_) {
    ControllerMaker maker;
    {
      std::lock_guard<std::mutex> hold(g_makerLock);
      maker = Maker();
    }
    docController_ = maker ? maker(this) : std::make_unique<QXKDocController>(this);
  }
  if (!view_) {
    QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
    qx::ui::Rect frame = setting->boundryRect;
    view_ = qx::ui::View::make<qx::ui::View>(frame);
    view_->setUserInteractionEnabled(true);
    auto configure = [&](QXKReadingDocView& v) {
      v.setNDocFormat(docFormat_);
      if (docController_) {
        v.setReadingDocDelegate(docController_->readingDocDelegate());
        v.setDelegate(docController_->scrollViewDelegate());
      }
      v.bHorizontalTurnPage = setting->bEnableHorizontalPage;
      v.bVerticalTurnPage = setting->bEnableVerticalPage;
      v.dScale = 1.0f;
      v.setUserInteractionEnabled(true);
    };
    if (docEngine_ && docEngine_->hasFixedStrategy()) {
      fixedView_ = qx::ui::View::make<QXKReadingFixedDocView>(frame);
      configure(*fixedView_);
      view_->addSubview(fixedView_);
    }
    if (docEngine_ && docEngine_->hasReflowStrategy()) {
      reflowView_ = qx::ui::View::make<QXKReadingReflowDocView>(frame);
      configure(*reflowView_);
      reflowView_->setHidden(fixedView_ != nullptr);
      view_->addSubview(reflowView_);
    }
    backgroundView_ = qx::ui::View::make<qx::ui::View>(frame);
    backgroundView_->setBackgroundColor(qx::ui::Color::clear());
    backgroundView_->setUserInteractionEnabled(false);
    view_->addSubview(backgroundView_);
    view_->bringSubviewToFront(backgroundView_.get());

    auto longPress = std::make_shared<qx::ui::LongPressGestureRecognizer>(
        [this](qx::ui::GestureRecognizer& g) {
          if (g.state() == qx::ui::GestureRecognizer::State::Began)
            longPressed(g.locationIn(view_.get()));
        });
    auto doubleTap = std::make_shared<qx::ui::TapGestureRecognizer>(
        [this](qx::ui::GestureRecognizer& g) { doubleTapped(g.locationIn(view_.get())); });
    doubleTap->setNumberOfTapsRequired(2);
    auto singleTap = std::make_shared<qx::ui::TapGestureRecognizer>(
        [this](qx::ui::GestureRecognizer& g) { singleTapped(g.locationIn(view_.get())); });
    for (qx::ui::GestureRecognizer* g :
         {static_cast<qx::ui::GestureRecognizer*>(longPress.get()),
          static_cast<qx::ui::GestureRecognizer*>(doubleTap.get()),
          static_cast<qx::ui::GestureRecognizer*>(singleTap.get())}) {
      g->shouldBegin = [this](qx::ui::GestureRecognizer&) {
        return !(docController_ && docController_->isIngoreSingleTap());
      };
      g->shouldRecognizeSimultaneously = [](qx::ui::GestureRecognizer&,
                                            qx::ui::GestureRecognizer&) { return true; };
    }
    view_->addGestureRecognizer(longPress);
    view_->addGestureRecognizer(doubleTap);
    view_->addGestureRecognizer(singleTap);
    view_->setKeyHandler([this](qx::ui::Key k) { return keyPressed(k); });
  }
  docView_ = fixedView_ ? static_cast<QXKReadingDocView*>(fixedView_.get()) : reflowView_.get();
  return docEngine_ != nullptr;
}

bool QXKScene::releaseScene() {
  // Nothing may render once the engine closes: the controller's queue and the views'
  // loading queues stop first, each waiting for a render still running. This happens
  // before the render lock is taken, since a text or EPUB render takes that lock itself.
  // A page still drawing (a PDF page of millions of operators) is stopped rather than waited
  // out.
  if (docEngine_) docEngine_->abortRendering();
  if (docController_) docController_->sceneWillRelease();
  QXKReadingFixedDocView* views[] = {reflowView_.get(), fixedView_.get()};
  for (QXKReadingFixedDocView* v : views) {
    if (v) v->waitingOperation();
  }
  QXKLock& lock = QXKLock::sharedInstance();
  lock.lockAction();
  bool held = docEngine_ || docController_ || fixedView_ || reflowView_;
  if (held && sceneToPublicDelegate_) {
    QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
    QXKDictionary styles;
    if (setting->highlightStyle) styles["Highlight"] = QXKArray{StyleDictionary(*setting->highlightStyle)};
    if (setting->deletelineStyle) styles["DeleteLine"] = QXKArray{StyleDictionary(*setting->deletelineStyle)};
    if (setting->underlineStyle) styles["UnderLine"] = QXKArray{StyleDictionary(*setting->underlineStyle)};
    if (setting->freehandStyle) styles["Freehand"] = QXKArray{StyleDictionary(*setting->freehandStyle)};
    sceneToPublicDelegate_->saveAnnData(styles);
  }
  for (QXKReadingFixedDocView* v : views) {
    if (!v) continue;
    v->clearImageView();
    v->setReadingDocDelegate(nullptr);
    v->setDelegate(nullptr);
    v->removeFromSuperview();
  }
  reflowView_.reset();
  fixedView_.reset();
  if (docEngine_) {
    docEngine_->closeBook();
    docEngine_.reset();  // waits for an outline build still running
  }
  docController_.reset();
  if (backgroundView_) {
    backgroundView_->removeFromSuperview();
    backgroundView_.reset();
  }
  docView_ = nullptr;
  lock.unlockAction();
  return true;
}

void QXKScene::setDocStrategy(QXKStrategyCode code) {
  if (!docEngine_ || docEngine_->getCurrentStrategy() == code) return;
  // The controller's switch toggles the engine and carries the current page over; with no
  // page to carry yet it does nothing, and the engine is set here. Setting first and then
  // switching would toggle straight back.
  if (docController_) docController_->switchStrategy();
  if (docEngine_->getCurrentStrategy() != code) docEngine_->setCurrentStrategy(code);
  showStrategyView();
}

void QXKScene::switchStrategy() {
  if (!docEngine_) return;
  if (docController_) docController_->switchStrategy();
  showStrategyView();
}

void QXKScene::showStrategyView() {
  bool reflow = docEngine_->getCurrentStrategy() == QXKStrategyReflow;
  QXKReadingDocView* shown = reflow ? static_cast<QXKReadingDocView*>(reflowView_.get())
                                    : fixedView_.get();
  QXKReadingDocView* hidden = reflow ? static_cast<QXKReadingDocView*>(fixedView_.get())
                                     : reflowView_.get();
  if (hidden) hidden->setHidden(true);
  const bool changed = shown && shown != docView_;
  if (shown) {
    shown->setHidden(false);
    docView_ = shown;
  }
  if (view_) view_->setBackgroundColor(qx::ui::Color::clear());
  // Only the view shown when the frame last changed was laid out: one shown for the first
  // time has no frame yet and would stay blank.
  if (changed && docController_) {
    QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
    docController_->setViewlayout(
        qx::ui::Rect(0, 0, setting->boundryRect.size.width, setting->boundryRect.size.height),
        setting->viewLayoutType);
  }
}

QXKStrategyCode QXKScene::getDocStrategy() const {
  if (!fixedView_) return QXKStrategyReflow;
  if (!reflowView_) return QXKStrategyFixed;
  return docEngine_ ? docEngine_->getCurrentStrategy() : QXKStrategyFixed;
}

void QXKScene::changeBrightnessWithChangeValue(float degree) {
  if (!backgroundView_) return;
  double d = std::clamp(static_cast<double>(degree), kVeilMinimumDegree, 1.0);
  qx::ui::Color now = backgroundView_->backgroundColor();
  backgroundView_->setBackgroundColor(qx::ui::Color::rgba(now.r(), now.g(), now.b(), 1.0 - d));
}

void QXKScene::updateViewWithoutDrawing() {
  changeBrightnessWithChangeValue(QXKSettingData::sharedSetting()->viewDegree);
}

void QXKScene::updateViews() {
  if (!docController_) return;
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  docController_->setViewlayout(
      qx::ui::Rect(0, 0, setting->boundryRect.size.width, setting->boundryRect.size.height),
      setting->viewLayoutType);
  docController_->cleanCachePageData();
  docController_->drawPageImage();
}

void QXKScene::cleanViews() {
  if (docView_) docView_->clearCachePages();
}

void QXKScene::frameChanged() {
  if (!view_) return;
  qx::ui::Rect frame = view_->frame();
  qx::ui::Rect bounds(0, 0, frame.size.width, frame.size.height);
  int layout = 0;
  QXKSettingData::change([&](QXKSettingValues& v) {
    v.boundryRect = bounds;
    layout = v.viewLayoutType;
    double width = (layout == 2 || layout == 3) ? frame.size.width / 2 : frame.size.width;
    v.pageSize = qx::ui::Size(width, frame.size.height);
  });
  if (backgroundView_) backgroundView_->setFrame(bounds);
  updateViewWithoutDrawing();
  if (docController_) docController_->setViewlayout(bounds, layout);
}

void QXKScene::alreadyLastPage() {
  presentSheet(QXKLocalizedString("STRING_GOTOPAGE_PROMPT_LASTPAGE"));
}

void QXKScene::alreadyFirstPage() {
  presentSheet(QXKLocalizedString("STRING_GOTOPAGE_PROMPT_FISTPAGE"));
}

void QXKScene::presentSheet(const std::string& text) {
  if (view_) presentSheet(text, view_->frame().size.height - 74);
}

void QXKScene::presentSheet(const std::string& text, double y) {
  if (!view_ || view_->viewWithTag(kPromptTag)) return;
  double width = view_->frame().size.width;
  auto label = qx::ui::View::make<qx::ui::Label>(qx::ui::Rect((width - 200) / 2, y, 200, 50));
  label->setTag(kPromptTag);
  label->setAlpha(0.8);
  label->setCornerRadius(8);
  label->setClipsToBounds(true);
  label->setBackgroundColor(qx::ui::Color::black());
  label->setTextColor(qx::ui::Color::whiteColor());
  label->setTextAlignment(qx::ui::TextAlignment::Center);
  label->setText(text);
  view_->addSubview(label);
  view_->bringSubviewToFront(label.get());
  // Shown for 0.3 s growing in and 1.0 s still, then faded out and removed.
  std::weak_ptr<qx::ui::View> weak = label;
  qx::RunLoop::Main().AddTimer(1.3, [weak] {
    if (auto shown = weak.lock()) {
      shown->setAlpha(0);
      shown->removeFromSuperview();
    }
  });
}

void QXKScene::singleTapped(qx::ui::Point p) {
  if (!view_) return;
  if (docController_ && docController_->isControllerIgnoreTap()) {
    docController_->setControllerIgnoreTap();
    return;
  }
  if (docView_ && docController_) {
    if (qx::ui::View* page = docView_->getReadingDocPageByAniPoint(p)) {
      qx::ui::Point inPage(p.x - page->frame().origin.x, p.y - page->frame().origin.y);
      if (docController_->hitTestDocPageObject(page, inPage)) return;
    }
    if (docController_->hitOnText(p)) return;
  }
  double w = view_->frame().size.width, h = view_->frame().size.height;
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  bool moving = docView_ && docView_->getOffsestCount() != 0;
  auto turn = [&](int area) { return docView_ && !moving && docView_->scrollViewByArea(area); };
  bool horizontal = setting->bEnableHorizontalPage || !setting->bEnableVerticalPage;
  // The primary axis turns and stops; the other turns and goes on to the delegate on YES.
  double primary = horizontal ? p.x : p.y, primaryLength = horizontal ? w : h;
  double other = horizontal ? p.y : p.x, otherLength = horizontal ? h : w;
  int before = horizontal ? 0 : 2, after = horizontal ? 1 : 3;
  int otherBefore = horizontal ? 2 : 0, otherAfter = horizontal ? 3 : 1;
  if (primary < 0.25 * primaryLength) {
    turn(before);
    return;
  }
  if (primary > 0.75 * primaryLength) {
    turn(after);
    return;
  }
  if (other > 0.75 * otherLength || other < 0.25 * otherLength) {
    if (moving || !turn(other > 0.75 * otherLength ? otherAfter : otherBefore)) return;
  }
  if (sceneToPublicDelegate_) sceneToPublicDelegate_->singleTap(p);
  if (docController_) docController_->pausePlayVideo();
}

bool QXKScene::keyPressed(qx::ui::Key k) {
  if (!docView_) return false;
  // A desktop keyboard turns as a tap on that edge of the page does: the arrows by where they
  // point, the page keys (and Up and Down across a horizontal book) by reading order, which in
  // a book paged from the left means the left edge turns on.
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  const bool horizontal = setting->bEnableHorizontalPage || !setting->bEnableVerticalPage;
  const bool fromLeft = horizontal && setting->bEnablePageLelf;
  int area;
  switch (k) {
    case qx::ui::Key::Left: area = horizontal ? 0 : 2; break;
    case qx::ui::Key::Right: area = horizontal ? 1 : 3; break;
    case qx::ui::Key::Up:
    case qx::ui::Key::PageUp: area = !horizontal ? 2 : fromLeft ? 1 : 0; break;
    case qx::ui::Key::Down:
    case qx::ui::Key::PageDown: area = !horizontal ? 3 : fromLeft ? 0 : 1; break;
    default: return false;
  }
  // A key held down repeats while the page still moves: those are used up, not queued.
  if (docView_->getOffsestCount() == 0) docView_->scrollViewByArea(area);
  return true;
}

void QXKScene::doubleTapped(qx::ui::Point p) {
  if (docController_ && docEngine_ && docEngine_->getCurrentStrategy() == QXKStrategyFixed)
    docController_->doubleTap(p);
}

void QXKScene::longPressed(qx::ui::Point p) {
  if (docController_) docController_->longTap(p);
}

void QXKScene::generatingProcess(float progress) {
  if (sceneToPublicDelegate_) sceneToPublicDelegate_->processingCatalog(progress);
}
void QXKScene::completedCatalog() {
  if (sceneToPublicDelegate_) sceneToPublicDelegate_->completedCatalog();
}
void QXKScene::savePagesBreakInfo(const std::vector<long long>& info) {
  // A list (not a one-element signal) becomes the pages the engine turns by.
  if (!info.empty() && info[0] >= 0)
    QXKSettingData::change([&info](QXKSettingValues& v) { v.pagesBreakInfo = info; });
  if (sceneToPublicDelegate_) sceneToPublicDelegate_->savePagesBreakInfo(info);
}
void QXKScene::startingProcessPages() {
  if (sceneToPublicDelegate_) sceneToPublicDelegate_->startingProcessPages();
}
void QXKScene::processingPages(float progress) {
  if (sceneToPublicDelegate_) sceneToPublicDelegate_->processingPages(progress);
}
bool QXKScene::isPageBreakExists(float size) {
  return sceneToPublicDelegate_ && sceneToPublicDelegate_->isPageBreakExists(size);
}
