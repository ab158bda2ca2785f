// QXKScene: everything the kit builds for one open document: the engine chosen by type, the
// fixed and reflow document views, the document controller, the brightness veil, the gestures
// and a small prompt. It is the engine's delegate and passes on to the public delegate what the
// application must hear. Main thread, except the outline callbacks (outline thread).
//
//   created --open()--> opened (engine, views) --releaseScene()--> released (nothing held)
//   a failed open keeps only the engine, which releaseScene() closes.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingDocView.h"
#include "NuvraKit/Source/Scene/NuvraKitSceneDelegate.h"
#include "platform/ui/editmenu.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"

class QXKScene;

/// The document controller as the scene drives it: QXKDocController unless a maker was set.
class QXKSceneController {
 public:
  virtual ~QXKSceneController() = default;
  virtual bool isControllerIgnoreTap() { return false; }
  virtual void setControllerIgnoreTap() {}
  virtual bool isIngoreSingleTap() { return false; }
  virtual bool hitTestDocPageObject(qx::ui::View*, qx::ui::Point) { return false; }
  virtual bool hitOnText(qx::ui::Point) { return false; }
  virtual void pausePlayVideo() {}
  virtual void doubleTap(qx::ui::Point) {}
  virtual void longTap(qx::ui::Point) {}
  virtual void switchStrategy() {}
  virtual void setViewlayout(const qx::ui::Rect&, int) {}
  virtual void cleanCachePageData() {}
  virtual void drawPageImage() {}
  /// What the document views call back and their scroll-view delegate; null for none.
  virtual QXKReadingDocDelegate* readingDocDelegate() { return nullptr; }
  virtual qx::ui::ScrollViewDelegate* scrollViewDelegate() { return nullptr; }
  /// The scene is releasing: stop drawing and wait for a render still running.
  virtual void sceneWillRelease() {}
  /// The public scene's position calls go here when true (the controller redraws after a
  /// jump); otherwise straight to the engine.
  virtual bool handlesPositions() const { return false; }
  virtual void gotoPosition(const QXKDictionary&) {}
  virtual void getCurrentPosition(QXKDictionary*) {}
  virtual void getPosfromPercent(float, QXKDictionary*) {}
  /// The reading screen's menu responder and the switches of the selection menus.
  virtual void setResponder(qx::ui::EditMenuResponder*) {}
  virtual void setCopyEnabled(bool) {}
  virtual void setSharedEnabled(bool) {}
  virtual void setAnnotationEnabled(bool) {}
  virtual void setSelectionEnabled(bool) {}
  virtual void setSearchingEnabled(bool) {}
  virtual void setAnnotationVisibility(bool) {}
  virtual bool canPerformAction(const std::string&) { return false; }
  virtual void performMenuAction(const std::string&) {}
};

class QXKScene : public QXKDocEngineDelegate {
 public:
  using ControllerMaker = std::function<std::unique_ptr<QXKSceneController>(QXKScene*)>;
  static constexpr int kPromptTag = 104;
  static constexpr double kVeilMinimumDegree = 0.2;

  QXKScene(std::string bookPath, int docType);
  ~QXKScene() override;
  static void setControllerMaker(ControllerMaker maker);

  /// Open result: 0 opened (views built), 1 the engine failed, 2 password needed, 4 no engine.
  int open();
  bool buildScene();
  /// Under the render lock: hands the annotation styles to the public delegate, stops the
  /// controller's drawing and the views' loading (waiting for renders still running), drops
  /// the views, closes and drops the engine and the controller. A second call finds nothing.
  bool releaseScene();

  qx::ui::ViewPtr getView() const { return view_; }
  QXKReadingDocView* getActiveDocView() const { return docView_; }
  QXKDocEngine* getDocEngine() const { return docEngine_.get(); }
  QXKSceneController* docController() const { return docController_.get(); }
  qx::ui::View* veil() const { return backgroundView_.get(); }
  qx::ui::Rect getInitialFrame() const { return view_ ? view_->frame() : qx::ui::Rect(); }

  bool canSwitchStrategy() const { return docEngine_ && docEngine_->hasReflowStrategy(); }
  /// Nothing when the engine is in that strategy already.
  void setDocStrategy(int code);
  void switchStrategy();
  int getDocStrategy() const;

  void changeBrightnessWithChangeValue(float degree);
  void setLightDegree(float degree) { changeBrightnessWithChangeValue(degree); }
  void updateViewWithoutDrawing();
  void updateViews();
  void cleanViews();
  /// The root view's frame changed: settings, veil and controller follow it.
  void frameChanged();

  void alreadyLastPage();
  void alreadyFirstPage();
  void presentSheet(const std::string& text);
  void presentSheet(const std::string& text, double y);

  void singleTapped(qx::ui::Point p);
  void doubleTapped(qx::ui::Point p);
  void longPressed(qx::ui::Point p);

  void setPublicDelegate(QXKSceneToPublicDelegate* d) { sceneToPublicDelegate_ = d; }
  QXKSceneToPublicDelegate* publicDelegate() const { return sceneToPublicDelegate_; }

  // Engine delegate: passed on to the public delegate.
  void generatingProcess(float progress) override;
  void completedCatalog() override;
  void savePagesBreakInfo(const std::vector<long long>& info) override;
  void startingProcessPages() override;
  void processingPages(float progress) override;
  bool isPageBreakExists(float size) override;

 private:
  /// Shows the document view of the engine's current strategy and hides the other.
  void showStrategyView();

  std::unique_ptr<QXKDocEngine> docEngine_;
  QXKReadingDocView* docView_ = nullptr;  // the fixed or the reflow view
  std::shared_ptr<QXKReadingFixedDocView> fixedView_;
  std::shared_ptr<QXKReadingReflowDocView> reflowView_;
  std::unique_ptr<QXKSceneController> docController_;
  std::string bookPath_;
  int docType_;
  qx::ui::ViewPtr view_;
  qx::ui::ViewPtr backgroundView_;
  QXKSceneToPublicDelegate* sceneToPublicDelegate_ = nullptr;  // borrowed
};
