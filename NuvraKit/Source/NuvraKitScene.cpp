/*
 * Gives an application one object for an open book on screen, and a lighter one for reading a
 * book's details and cover without a scene. Opening builds a scene, hands its ownership to the
 * shared director's stack and keeps a plain pointer to it, so destroying the object does not close
 * the book; close() does. Later calls go through that pointer to the scene, its controller or its
 * document engine, and before a successful open they do nothing or return an empty answer. The
 * second object owns its engine directly and closes it when destroyed.
 */
#include "NuvraKit/Source/NuvraKitScene.h"

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKDocPageData.h"
#include "NuvraKit/Source/Shared/QXKStrings.h"

NuvraKitScene::~NuvraKitScene() = default;

QXKOpenResult NuvraKitScene::open(const std::string& path, QXKDocFormat format) {
  return openScene(path, format, nullptr);
}

QXKOpenResult NuvraKitScene::open(const std::string& path, QXKDocFormat format,
                                  const std::string& password) {
  return openScene(path, format, &password);
}

// Both open() overloads end here; a null password means none was given, which stays distinct from
// an empty one. On failure scene_ and view_ keep their earlier values, as they are set after the
// result is known.
QXKOpenResult NuvraKitScene::openScene(const std::string& path, QXKDocFormat format,
                                       const std::string* password) {
  QXKDirector* director = QXKDirector::sharedDirector();
  if (!director) return QXKOpenNoEngine;
  auto scene = std::make_unique<QXKScene>(path, format);
  // Set before the scene opens, so the delegate is already in place while open() runs.
  scene->setPublicDelegate(delegate_);
  const QXKOpenResult result = scene->open(password);
  if (result != QXKOpenOK) {
    scene->releaseScene();
    return result;
  }
  view_ = scene->getView();
  // The raw pointer has to be taken before the move below, which leaves the local unique_ptr null.
  scene_ = scene.get();
  director->pushScene(std::move(scene));
  return QXKOpenOK;
}

qx::ui::ViewPtr NuvraKitScene::getNuvraKitView() const { return scene_ ? view_ : nullptr; }

// The view gets its new frame first, so the scene already sees it when frameChanged() runs.
void NuvraKitScene::setNuvraKitViewFrame(const qx::ui::Rect& frame) {
  if (!scene_ || !view_) return;
  view_->setFrame(frame);
  scene_->frameChanged();
}

void NuvraKitScene::setDelegate(NuvraKitSceneDelegate* delegate) {
  // Kept even when no book is open, so that a later open can pass it to the new scene.
  delegate_ = delegate;
  if (scene_) scene_->setPublicDelegate(delegate);
}

void NuvraKitScene::gotoPosition(const QXKDictionary& position) {
  if (!scene_ || position.empty() || !scene_->getDocEngine()) return;
  // A controller that handles positions itself takes the whole request, flowScale included; the
  // engine path below serves the other cases. The three position getters that follow make the same
  // choice.
  if (QXKSceneController* c = scene_->docController(); c && c->handlesPositions()) {
    c->gotoPosition(position);
    return;
  }
  QXKDocEngine* engine = scene_->getDocEngine();
  // flowScale is optional. It is applied before the jump, so the engine resolves the position with
  // the new scale already set.
  auto scale = position.find("flowScale");
  if (scale != position.end()) engine->setFlowScale(static_cast<float>(scale->second.number()));
  QXKDocPageData page;
  // The page record is local and dropped afterwards; the jump reaches the screen through
  // cleanViews().
  engine->gotoPosition(&page, position);
  scene_->cleanViews();
}

void NuvraKitScene::getCurrentPosition(QXKDictionary* position) {
  if (!scene_ || !position || !scene_->getDocEngine()) return;
  if (QXKSceneController* c = scene_->docController(); c && c->handlesPositions()) {
    c->getCurrentPosition(position);
    return;
  }
  // Without a position-handling controller, the engine is asked with a default page record rather
  // than one taken from the view.
  QXKDocPageData page;
  scene_->getDocEngine()->getPositionfromData(&page, position);
}

void NuvraKitScene::getPosfromPercent(float percent, QXKDictionary* position) {
  if (!scene_ || !position || !scene_->getDocEngine()) return;
  if (QXKSceneController* c = scene_->docController(); c && c->handlesPositions()) {
    c->getPosfromPercent(percent, position);
    return;
  }
  scene_->getDocEngine()->getPosfromPercent(percent, position);
}

void NuvraKitScene::getPosfromPagesInfo(const std::vector<long long>& info,
                                        QXKDictionary* position) {
  if (!scene_ || !position || !scene_->getDocEngine()) return;
  if (QXKSceneController* c = scene_->docController(); c && c->handlesPositions()) {
    c->getPosfromPagesInfo(info, position);
    return;
  }
  scene_->getDocEngine()->getPosfromPagesInfo(info, position);
}

void NuvraKitScene::searchingFor(QXKDictionary* request) {
  if (scene_ && request && scene_->getDocEngine()) scene_->getDocEngine()->searchingFor(request);
}

const QXKArray* NuvraKitScene::getCatalog() {
  if (!scene_ || !scene_->getDocEngine()) return nullptr;
  const QXKArray* outline = scene_->getDocEngine()->getOutline();
  // An empty outline is reported as null too, so callers have one case to test for "no catalogue".
  // A non-null result belongs to the engine and must not be used after the book closes.
  return outline && !outline->empty() ? outline : nullptr;
}

void NuvraKitScene::startGenerateCatalog() {
  if (scene_ && scene_->getDocEngine()) scene_->getDocEngine()->performOutlineInBackground();
}
void NuvraKitScene::cancelGenerateCatalog() {
  if (scene_ && scene_->getDocEngine()) scene_->getDocEngine()->cancelGenerateOutline();
}
void NuvraKitScene::deleteCatalog() {
  if (scene_ && scene_->getDocEngine()) scene_->getDocEngine()->deleteCatalog();
}

std::vector<QXKDocAnnotation::Bookmark> NuvraKitScene::getBookMarks() {
  if (!scene_ || !scene_->getDocEngine()) return {};
  return scene_->getDocEngine()->getBookMark();
}

void NuvraKitScene::editingBookMarkOldTitle(const std::string& title, int index) {
  if (scene_ && scene_->getDocEngine() && scene_->getDocEngine()->annotation())
    scene_->getDocEngine()->annotation()->updateBookMarkTitle(title, index);
}

// Finds a bookmark title for the plain-text page at the given offset. It needs an active view,
// since the page is requested at that view's initial page size, and returns "" when the view,
// engine or page cannot be had.
std::string NuvraKitScene::textPageTitle(int startOffset) const {
  QXKDocEngine* engine = scene_ ? scene_->getDocEngine() : nullptr;
  QXKReadingDocView* view = scene_ ? scene_->getActiveDocView() : nullptr;
  if (!engine || !view) return "";
  std::unique_ptr<QXKDocPageData> request =
      QXKDocPageData::sharedWithDocFormat(QXKDocTXT, view->getIntialDocPageRect().size);
  auto* at = dynamic_cast<QXKTXTDocPageData*>(request.get());
  if (!at) return "";
  // A text page is identified by its offset here, so all three fields take the same value: for
  // offset 1200, the page number is 1200 as well.
  at->nPageNumber = at->startOffset = at->currentOffset = startOffset;
  std::unique_ptr<QXKDocPageData> page = engine->getDocPageDatafrom(*at, 2);
  return page ? engine->getBookMarkContentfromPage(*page) : std::string();
}

// Marks the current position. Returns false without an engine or annotation store, or when that
// page, paragraph and element already carry a bookmark, so repeating the call at one place adds no
// duplicate.
bool NuvraKitScene::addBookMark() {
  QXKDocEngine* engine = scene_ ? scene_->getDocEngine() : nullptr;
  if (!engine || !engine->annotation()) return false;
  QXKDictionary position;
  getCurrentPosition(&position);
  const int page = static_cast<int>(position["page"].integer());
  const long long para = position["para"].integer(), elem = position["elem"].integer();
  if (engine->hasBookMark(page, para, elem)) return false;
  // For plain text, the position's "page" value is passed on as a text offset; other formats take
  // their title from the catalogue entry in the position. An empty title falls back to the
  // localized "no title" string.
  std::string title =
      engine->docType() == QXKDocTXT ? textPageTitle(page) : position["catalogInfo"].string();
  if (title.empty()) title = QXKLocalizedString("STRING_NO_TITLE");
  QXKDocAnnotation::Bookmark mark = QXKDocAnnotation::makeBookmark(page, para, elem, title);
  qx::PlistValue reflow;
  reflow.type = qx::PlistValue::kBool;
  // The flag is stored as a boolean plist value whose integer is 1 in reflow and 0 otherwise.
  reflow.integer = engine->getCurrentStrategy() == QXKStrategyReflow;
  mark.Set("isReflow", reflow);
  return engine->annotation()->addBookMark(mark);
}

void NuvraKitScene::deleteBookMark(int index) {
  QXKDocEngine* engine = scene_ ? scene_->getDocEngine() : nullptr;
  if (!engine || !engine->annotation()) return;
  // Zero and above name a bookmark by index; a negative index such as -1 means the bookmark at the
  // current position, found by the same three values addBookMark() stores.
  if (index >= 0) {
    engine->annotation()->deleteBookMark(index);
    return;
  }
  QXKDictionary position;
  getCurrentPosition(&position);
  engine->deleteBookMark(static_cast<int>(position["page"].integer()), position["para"].integer(),
                         position["elem"].integer());
}

namespace {
// Null both when no book is open and when the scene has no document controller, so the callers
// below need a single test. The setters then drop the value: it is not remembered for a later
// open.
QXKSceneController* ControllerOf(QXKScene* scene) {
  return scene ? scene->docController() : nullptr;
}
}  // namespace

void NuvraKitScene::setResponder(qx::ui::EditMenuResponder* responder) {
  if (auto* c = ControllerOf(scene_)) c->setResponder(responder);
}
void NuvraKitScene::setCopyEnabled(bool on) {
  if (auto* c = ControllerOf(scene_)) c->setCopyEnabled(on);
}
void NuvraKitScene::setSharedEnabled(bool on) {
  if (auto* c = ControllerOf(scene_)) c->setSharedEnabled(on);
}
void NuvraKitScene::setAnnotationEnabled(bool on) {
  if (auto* c = ControllerOf(scene_)) c->setAnnotationEnabled(on);
}
void NuvraKitScene::setSelectionEnabled(bool on) {
  if (auto* c = ControllerOf(scene_)) c->setSelectionEnabled(on);
}
void NuvraKitScene::setSearchingEnabled(bool on) {
  if (auto* c = ControllerOf(scene_)) c->setSearchingEnabled(on);
}
void NuvraKitScene::setAnnotationVisibility(bool on) {
  if (auto* c = ControllerOf(scene_)) c->setAnnotationVisibility(on);
}
bool NuvraKitScene::canPerformAction(const std::string& action) {
  auto* c = ControllerOf(scene_);
  return c && c->canPerformAction(action);
}
void NuvraKitScene::performMenuAction(const std::string& action) {
  if (auto* c = ControllerOf(scene_)) c->performMenuAction(action);
}
std::string NuvraKitScene::getSelectText() {
  auto* c = ControllerOf(scene_);
  return c ? c->getSelectText() : std::string();
}
void NuvraKitScene::highlightPosition(QXKDictionary* position) {
  if (auto* c = ControllerOf(scene_); c && position) c->highlightPosition(position);
}
GotoAnnotationDelegate* NuvraKitScene::annotationListDelegate() {
  auto* c = ControllerOf(scene_);
  return c ? c->annotationListDelegate() : nullptr;
}
std::unique_ptr<AnnotationViewController> NuvraKitScene::getAnnotationViewController() {
  auto* c = ControllerOf(scene_);
  return c ? c->getAnnotationViewController() : nullptr;
}

// nullopt means no open book, which keeps that case apart from a real format value.
std::optional<QXKDocFormat> NuvraKitScene::docFormat() {
  if (!scene_ || !scene_->getDocEngine()) return std::nullopt;
  return scene_->getDocEngine()->docType();
}
void NuvraKitScene::getDocInfo(QXKDictionary* info) {
  if (scene_ && info && scene_->getDocEngine()) scene_->getDocEngine()->getDocInfo(info);
}
std::optional<std::string> NuvraKitScene::getContentTextforAnnObject(QXKAnnotationObject* object) {
  QXKDocEngine* engine = scene_ ? scene_->getDocEngine() : nullptr;
  if (!engine || !engine->annotation() || !object) return std::nullopt;
  return engine->annotation()->getContentTextforAnnObject(object);
}

QXKArray* NuvraKitScene::getExtentionData() {
  return scene_ && scene_->getDocEngine() ? scene_->getDocEngine()->getExtentionData() : nullptr;
}

bool NuvraKitScene::canSwitchStrategy() { return scene_ && scene_->canSwitchStrategy(); }
void NuvraKitScene::switchStrategy() {
  if (scene_) scene_->switchStrategy();
}
QXKStrategyCode NuvraKitScene::getDocStrategy() {
  // With no scene the answer is fixed, so this value alone does not show that a book is open.
  return scene_ ? scene_->getDocStrategy() : QXKStrategyFixed;
}
void NuvraKitScene::setDocStrategy(QXKStrategyCode code) {
  if (scene_) scene_->setDocStrategy(code);
}

qx::ui::Rect NuvraKitScene::getPageRect(int pageNumber, int cropType) {
  // A negative page or a missing engine gives an empty rectangle.
  if (!scene_ || pageNumber < 0 || !scene_->getDocEngine()) return {};
  return scene_->getDocEngine()->getPageRect(pageNumber, cropType);
}

void NuvraKitScene::setCropsInfo(const NuvraKitCropsInfo& info) {
  if (auto* c = ControllerOf(scene_)) c->setCropsInfo(info);
}

qx::ui::ImagePtr NuvraKitScene::getPageImage(int pageNumber, qx::ui::Size size) {
  auto* c = ControllerOf(scene_);
  return c && pageNumber >= 0 ? c->getPageImage(pageNumber, size) : nullptr;
}

void NuvraKitScene::startProcessPagesBreak() {
  if (auto* c = ControllerOf(scene_)) c->startProcessPagesBreak();
}

// Cancelling goes straight to the engine, whereas starting goes through the controller, so this
// works for a scene without one.
void NuvraKitScene::cancelProcessPagesBreak() {
  if (scene_ && scene_->getDocEngine()) scene_->getDocEngine()->cancelProcessPagesBreak();
}

void NuvraKitScene::cleanCacheData() {
  if (scene_) scene_->cleanViews();
}
void NuvraKitScene::updateView() {
  if (scene_) scene_->updateViews();
}
void NuvraKitScene::updateViewWithoutDrawing() {
  if (scene_) scene_->updateViewWithoutDrawing();
}

// Calling it again is harmless, as the second call finds no scene. The members are cleared before
// the scene is released, so a call that comes back into this object meanwhile sees no open book.
// Release precedes removal because the stack owns the scene, and the pointer must not be used once
// it has been removed.
void NuvraKitScene::close() {
  if (!scene_) return;
  QXKScene* scene = scene_;
  scene_ = nullptr;
  view_.reset();
  scene->releaseScene();
  // A closed scene leaves the stack, so the stack holds only open documents.
  if (QXKDirector* director = QXKDirector::sharedDirector()) director->removeScene(scene);
}

NuvraKitDoc::~NuvraKitDoc() { close(); }

QXKOpenResult NuvraKitDoc::open(const std::string& path, QXKDocFormat format) {
  // Remembered because getCover() later builds its page request for this format.
  docType_ = format;
  close();
  docEngine_ = QXKDocEngine::createEngineWithType(format);
  if (!docEngine_) return QXKOpenNoEngine;
  // Set before the book is opened, so the engine knows during opening that this is a pre-open.
  docEngine_->isPreOpenBook = true;
  // The engine is kept whatever the result; the next open() or close() calls closeBook() on it and
  // frees it.
  return docEngine_->openBookfromPath(path);
}

void NuvraKitDoc::close() {
  if (!docEngine_) return;
  docEngine_->closeBook();
  docEngine_.reset();
}

// Null means no engine is held. Otherwise the engine fills a dictionary and four of its entries
// are copied into a record the caller owns.
std::unique_ptr<NuvraKitDocInfo> NuvraKitDoc::getDocInfo() {
  if (!docEngine_) return nullptr;
  QXKDictionary info;
  docEngine_->getDocInfo(&info);
  auto record = std::make_unique<NuvraKitDocInfo>();
  record->title = info["title"].string();
  record->author = info["author"].string();
  record->publisher = info["publisher"].string();
  record->number = static_cast<uint32_t>(info["number"].integer());
  return record;
}

// With page false the engine's own cover is returned and size is ignored. With page true a page is
// rendered from a default request of that size, and the image takes the width and height the
// engine reports, which need not equal the size asked for.
qx::ui::ImagePtr NuvraKitDoc::getCover(bool page, qx::ui::Size size) {
  if (!docEngine_) return nullptr;
  if (!page) return docEngine_->getCover();
  std::unique_ptr<QXKDocPageData> request = QXKDocPageData::sharedWithDocFormat(docType_, size);
  if (!request) return nullptr;
  int width = 0, height = 0;
  std::unique_ptr<uint8_t[]> bytes = docEngine_->getPageImageBytes(*request, &width, &height);
  if (!bytes) return nullptr;
  return QXKDocEngineBuilder::createImageByARGBDataWithContext(bytes.get(), width, height);
}
