// NuvraKitSceneDelegate: what the application hears from an open scene. Every method is
// optional (empty here), so the scene may send any of them. processingCatalog and
// completedCatalog arrive on the outline thread; everything else on the main thread.
#pragma once
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "platform/ui/geometry.h"

class NuvraKitSceneDelegate {
 public:
  virtual ~NuvraKitSceneDelegate() = default;
  virtual void singleTap(qx::ui::Point) {}
  virtual void processingCatalog(float) {}
  virtual void completedCatalog() {}
  virtual void changedStrategy() {}
  virtual void popAnnotationViewController() {}
  virtual void didSelectedAnnotationViewController() {}
  virtual void didAnnotated(int) {}
  virtual void saveAnnData(const QXKDictionary&) {}
  virtual void selectShareItem(const std::string&) {}
  virtual void donePageDrawing() {}
  virtual void updateFixedSettings() {}
  virtual void saveLightDegree(float) {}
  virtual void startingProcessPages() {}
  virtual void processingPages(float) {}
  virtual void savePagesBreakInfo(const std::vector<long long>&) {}
  virtual bool isPageBreakExists(float) { return false; }
  virtual void disTurnPage() {}
  virtual void touchMovingHorizontal() {}
};

using QXKSceneToPublicDelegate = NuvraKitSceneDelegate;
