// NuvraKitScene: the public scene, one per open document. The application opens a file with
// its document kind, shows getNuvraKitView() and drives reading through it. Every call that
// needs the internal scene does nothing (nil, NO, 0, the zero rectangle) when the open failed
// or the scene was closed. This header and NuvraKit.h, NuvraKitSetting.h are all the
// application includes of the kit. Main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "NuvraKit/Source/Scene/DocController/NuvraKitSceneDelegate.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"
#include "platform/ui/view.h"

namespace qx::ui {
class EditMenuResponder;
}
class GotoAnnotationDelegate;
class QXKScene;

class NuvraKitScene {
 public:
  static std::unique_ptr<NuvraKitScene> create() { return std::make_unique<NuvraKitScene>(); }
  static void destroy(std::unique_ptr<NuvraKitScene> scene) { scene.reset(); }
  ~NuvraKitScene();

  /// QXKOpenNoEngine also when there is no director. QXKOpenNeedsPassword for a protected
  /// book opened without its password or with a wrong one: open again with the reader's.
  QXKOpenResult open(const std::string& path, QXKDocFormat format);
  /// The password reaches the engine and is kept nowhere.
  QXKOpenResult open(const std::string& path, QXKDocFormat format, const std::string& password);
  qx::ui::ViewPtr getNuvraKitView() const;
  void setNuvraKitViewFrame(const qx::ui::Rect& frame);
  /// Borrowed; also handed to the internal scene.
  void setDelegate(NuvraKitSceneDelegate* delegate);

  void gotoPosition(const QXKDictionary& position);
  void getCurrentPosition(QXKDictionary* position);
  void getPosfromPercent(float percent, QXKDictionary* position);
  /// EPUB and plain text: "page" of `position`, a page of the page-break table `info`, as the
  /// position to show ("percent" when the table is of no use); other kinds leave it as it is.
  void getPosfromPagesInfo(const std::vector<long long>& info, QXKDictionary* position);
  void searchingFor(QXKDictionary* request);
  void stopSearching() {}
  /// The outline nodes, or null when there are none.
  const QXKArray* getCatalog();
  void startGenerateCatalog();
  void cancelGenerateCatalog();
  void deleteCatalog();
  std::vector<QXKDocAnnotation::Bookmark> getBookMarks();
  void editingBookMarkOldTitle(const std::string& title, int index);
  /// Adds a bookmark of the current position and writes the list. False without a document,
  /// when the position has one already, or when the list could not be written.
  bool addBookMark();
  /// Removes the bookmark at `index` of the stored order; -1 the one of the current position.
  void deleteBookMark(int index);
  QXKArray* getExtentionData();
  /// Stores nothing, so it says so: the document's reading data is saved when it closes.
  bool saveExtentionData(const QXKArray&) { return false; }

  bool canSwitchStrategy();
  void switchStrategy();
  /// Fixed when no document is open.
  QXKStrategyCode getDocStrategy();
  void setDocStrategy(QXKStrategyCode code);
  qx::ui::Rect getPageRect(int pageNumber, int cropType);
  /// The crops the pages are shown with from the next drawing on.
  void setCropsInfo(const NuvraKitCropsInfo& info);
  /// Page `pageNumber` whole, fitted into `size`; null for a negative page number.
  qx::ui::ImagePtr getPageImage(int pageNumber, qx::ui::Size size);
  /// EPUB and plain text with page breaks switched on: counts the pages on a thread of the
  /// kit's, telling the delegate; closing stops it.
  void startProcessPagesBreak();
  void cancelProcessPagesBreak();
  void cleanCacheData();
  void updateView();
  void updateViewWithoutDrawing();
  /// Releases the internal scene and takes it off the director's stack; a second call finds
  /// nothing to do.
  void close();

  /// The reading screen that is first responder while the edit menus show (borrowed), and
  /// the switches of the selection menus.
  void setResponder(qx::ui::EditMenuResponder* responder);
  void setCopyEnabled(bool on);
  void setSharedEnabled(bool on);
  void setAnnotationEnabled(bool on);
  void setSelectionEnabled(bool on);
  void setSearchingEnabled(bool on);
  void setAnnotationVisibility(bool on);
  /// A menu item's action ("highlightMenuItem:" ...) as the responder received it.
  bool canPerformAction(const std::string& action);
  void performMenuAction(const std::string& action);
  /// The selected text, "" for none.
  std::string getSelectText();
  /// Marks a search hit (as searchingFor answered it) on the page a jump to it showed.
  void highlightPosition(QXKDictionary* position);

  /// The open document's kind; nothing when none is open.
  std::optional<QXKDocFormat> docFormat();
  /// "title", "author", "number" (of pages) ... of the open document.
  void getDocInfo(QXKDictionary* info);
  /// The text an annotation covers, or nothing without a document or text.
  std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject* object);
  /// Who an annotation list screen tells of the annotation chosen or deleted (borrowed, valid
  /// while the document is open); null without one.
  GotoAnnotationDelegate* annotationListDelegate();
  /// A new annotation list screen, owned by the caller and used while the document is open;
  /// null for EPUB and plain text, and without a document.
  std::unique_ptr<AnnotationViewController> getAnnotationViewController();
  /// Accepted and ignored: a double tap zooms as it always does.
  void setDoubleTapZoomInEnabled(bool) {}
  /// Does nothing: the annotations of a page reach the application through the list screen.
  void getAnnotationfromPage(int, QXKArray*) {}

  /// The kit's own scene, for the kit's tests; the application never needs it.
  QXKScene* internalScene() const { return scene_; }

 private:
  QXKOpenResult openScene(const std::string& path, QXKDocFormat format,
                          const std::string* password);
  /// A text book's bookmark title: the first words of the page starting at `startOffset`.
  std::string textPageTitle(int startOffset) const;
  QXKScene* scene_ = nullptr;  // owned by the director's stack
  qx::ui::ViewPtr view_;
  NuvraKitSceneDelegate* delegate_ = nullptr;  // borrowed
};

/// A document's metadata read without a scene.
struct NuvraKitDocInfo {
  std::string title, author, publisher;
  uint32_t number = 0;
};

/// Opens a document without views, to read its cover and metadata.
class NuvraKitDoc {
 public:
  static std::unique_ptr<NuvraKitDoc> create() { return std::make_unique<NuvraKitDoc>(); }
  static void destroy(std::unique_ptr<NuvraKitDoc> doc) { doc.reset(); }
  ~NuvraKitDoc();
  QXKOpenResult open(const std::string& path, QXKDocFormat format);
  void close();
  /// Null without an engine.
  std::unique_ptr<NuvraKitDocInfo> getDocInfo();
  /// `page` NO: the format's own cover. YES: the first page rendered at `size`. Null without
  /// an engine or a picture.
  qx::ui::ImagePtr getCover(bool page, qx::ui::Size size);

 private:
  std::unique_ptr<QXKDocEngine> docEngine_;
  QXKDocFormat docType_ = QXKDocKTVF;
};
