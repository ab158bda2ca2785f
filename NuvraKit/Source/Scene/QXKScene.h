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

#include "NuvraKit/Source/Scene/DocController/QXKSceneController.h"
#include "NuvraKit/Source/Scene/DocController/QXKSceneHost.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"

class QXKScene : public QXKDocEngineDelegate, public QXKSceneHost {
 public:
  /// Makes the scene's controller (QXKDocController unless one is set).
  using ControllerMaker = std::function<std::unique_ptr<QXKSceneController>(QXKSceneHost*)>;
  static constexpr int kPromptTag = 104;
  static constexpr double kVeilMinimumDegree = 0.2;

  QXKScene(std::string bookPath, QXKDocFormat docFormat);
  ~QXKScene() override;
  static void setControllerMaker(ControllerMaker maker);

  /// QXKOpenOK builds the views. `password` (null for none) reaches the engine and is not
  /// kept; QXKOpenNeedsPassword answers a missing or wrong one alike.
  QXKOpenResult open(const std::string* password = nullptr);
  bool buildScene();
  /// Under the render lock: hands the annotation styles to the public delegate, stops the
  /// controller's drawing and the views' loading (waiting for renders still running), drops
  /// the views, closes and drops the engine and the controller. A second call finds nothing.
  bool releaseScene();

  qx::ui::ViewPtr getView() const { return view_; }
  QXKSceneController* docController() const { return docController_.get(); }
  qx::ui::View* veil() const { return backgroundView_.get(); }

  // Host of the controllers.
  QXKReadingDocView* getActiveDocView() const override { return docView_; }
  qx::ui::View* getSceneView() const override { return view_.get(); }
  qx::ui::Rect getInitialFrame() const override { return view_ ? view_->frame() : qx::ui::Rect(); }
  QXKDocEngine* getDocEngine() const override { return docEngine_.get(); }
  QXKStrategyCode getDocStrategy() const override;
  void switchStrategy() override;
  void alreadyLastPage() override;
  void alreadyFirstPage() override;
  void setLightDegree(float degree) override { changeBrightnessWithChangeValue(degree); }
  QXKSceneToPublicDelegate* publicDelegate() const override { return sceneToPublicDelegate_; }

  bool canSwitchStrategy() const { return docEngine_ && docEngine_->hasReflowStrategy(); }
  /// Nothing when the engine is in that strategy already.
  void setDocStrategy(QXKStrategyCode code);

  void changeBrightnessWithChangeValue(float degree);
  void updateViewWithoutDrawing();
  void updateViews();
  void cleanViews();
  /// The root view's frame changed: settings, veil and controller follow it.
  void frameChanged();

  void presentSheet(const std::string& text);
  void presentSheet(const std::string& text, double y);

  void singleTapped(qx::ui::Point p);
  /// A desktop keyboard's arrow and page keys turn the page; answers whether the key was one.
  bool keyPressed(qx::ui::Key k);
  void doubleTapped(qx::ui::Point p);
  void longPressed(qx::ui::Point p);

  void setPublicDelegate(QXKSceneToPublicDelegate* d) { sceneToPublicDelegate_ = d; }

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
  QXKDocFormat docFormat_;
  qx::ui::ViewPtr view_;
  qx::ui::ViewPtr backgroundView_;
  QXKSceneToPublicDelegate* sceneToPublicDelegate_ = nullptr;  // borrowed
};
