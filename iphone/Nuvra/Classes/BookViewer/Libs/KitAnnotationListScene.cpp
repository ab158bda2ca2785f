// KitAnnotationListScene: the public scene answers everything the list asks; its document
// controller hears the list's jumps and deletions.
#include "iphone/Nuvra/Classes/BookViewer/Libs/KitAnnotationListScene.h"

#include "NuvraKit/Source/NuvraKitScene.h"

int KitAnnotationListScene::numberOfPages() {
  if (!scene_) return 0;
  QXKDictionary info;
  scene_->getDocInfo(&info);
  auto it = info.find("number");
  return it == info.end() ? 0 : static_cast<int>(it->second.integer());
}

std::optional<std::string> KitAnnotationListScene::getContentTextforAnnObject(QXKAnnotationObject* object) {
  return scene_ ? scene_->getContentTextforAnnObject(object) : std::nullopt;
}

qx::ui::ViewControllerPtr KitAnnotationListScene::makeList() {
  // Only fixed-page books keep their annotations in a list.
  const std::optional<QXKDocFormat> format = scene_ ? scene_->docFormat() : std::nullopt;
  if (format != QXKDocKTVF && format != QXKDocPDF) return nullptr;
  GotoAnnotationDelegate* controller = scene_->annotationListDelegate();
  if (!controller) return nullptr;
  auto list = std::make_shared<AnnotationViewController>();
  list->delegate = controller;
  list->sceneDelegate = this;
  return list;
}
