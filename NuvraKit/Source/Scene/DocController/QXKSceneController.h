// QXKSceneController: the document controller as the scene and the public scene drive it. Every
// call is optional (nothing, NO, null here), so a test's controller replaces only what it needs.
// Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingDocView.h"
#include "NuvraKit/Source/Setting/NuvraKitRecords.h"
#include "platform/ui/editmenu.h"
#include "platform/ui/scrollview.h"

class GotoAnnotationDelegate;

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
  virtual void getPosfromPagesInfo(const std::vector<long long>&, QXKDictionary*) {}
  /// A whole page rendered to fit a size, for the application's own use; null for none.
  virtual qx::ui::ImagePtr getPageImage(int, qx::ui::Size) { return nullptr; }
  virtual void setCropsInfo(const NuvraKitCropsInfo&) {}
  virtual void startProcessPagesBreak() {}
  /// A new annotation list screen owned by the caller; null where the format keeps none.
  virtual std::unique_ptr<AnnotationViewController> getAnnotationViewController() {
    return nullptr;
  }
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
  /// The selected text, "" for none.
  virtual std::string getSelectText() const { return ""; }
  /// Marks the search hit at `position` (the engine's search answer) on the page shown.
  virtual void highlightPosition(QXKDictionary*) {}
  /// Who the annotation list tells of a chosen or deleted annotation; null for none.
  virtual GotoAnnotationDelegate* annotationListDelegate() { return nullptr; }
};
