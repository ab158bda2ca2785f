// KitAnnotationListScene: what the kit's annotation list asks of the scene (page count, the
// text an annotation covers), answered from the open document's engine; and the list itself,
// made for the document's controller. Main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"
#include "platform/ui/controllers/viewcontroller.h"

class NuvraKitScene;

class KitAnnotationListScene : public AnnotationListSceneDelegate {
 public:
  /// Reads the holder's scene at every call, so a closed scene answers nothing; the holder
  /// must outlive the lists made here.
  explicit KitAnnotationListScene(const std::unique_ptr<NuvraKitScene>& scene) : scene_(scene) {}
  int numberOfPages() override;
  std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject* object) override;
  /// A new list of the open KTVF or PDF document, or null (no document, another type).
  qx::ui::ViewControllerPtr makeList();

 private:
  const std::unique_ptr<NuvraKitScene>& scene_;
};
