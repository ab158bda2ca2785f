// QXKSceneHost: the scene as the controllers it creates see it. The scene implements it; the
// document and selection controllers hold it borrowed, so they never name the scene itself.
// Main thread.
#pragma once
#include "NuvraKit/Source/Scene/DocController/NuvraKitSceneDelegate.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingDocView.h"
#include "platform/ui/view.h"

class QXKSceneHost {
 public:
  virtual ~QXKSceneHost() = default;
  /// The fixed or reflow view shown now; null before the views are built.
  virtual QXKReadingDocView* getActiveDocView() const = 0;
  /// The scene's root view, where presses arrive and menus are placed; null before it is built.
  virtual qx::ui::View* getSceneView() const = 0;
  virtual qx::ui::Rect getInitialFrame() const = 0;
  /// Null once the scene is released.
  virtual QXKDocEngine* getDocEngine() const = 0;
  virtual QXKStrategyCode getDocStrategy() const = 0;
  /// Lets the controller carry the page over, then shows the other strategy's view.
  virtual void switchStrategy() = 0;
  virtual void alreadyFirstPage() = 0;
  virtual void alreadyLastPage() = 0;
  virtual void setLightDegree(float degree) = 0;
  /// The application's delegate, borrowed; null for none.
  virtual QXKSceneToPublicDelegate* publicDelegate() const = 0;
};
