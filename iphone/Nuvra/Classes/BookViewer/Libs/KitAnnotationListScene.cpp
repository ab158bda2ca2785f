// KitAnnotationListScene: the document controller answers the list's jumps; the engine and its
// annotation holder answer the rest.
#include "iphone/Nuvra/Classes/BookViewer/Libs/KitAnnotationListScene.h"

#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/QXKScene.h"

namespace {
QXKDocEngine* EngineOf(NuvraKitScene* scene) {
  QXKScene* inner = scene ? scene->internalScene() : nullptr;
  return inner ? inner->getDocEngine() : nullptr;
}
}  // namespace

int KitAnnotationListScene::numberOfPages() {
  QXKDocEngine* engine = EngineOf(scene_.get());
  if (!engine) return 0;
  QXKDictionary info;
  engine->getDocInfo(&info);
  auto it = info.find("number");
  return it == info.end() ? 0 : static_cast<int>(it->second.integer());
}

std::optional<std::string> KitAnnotationListScene::getContentTextforAnnObject(QXKAnnotationObject* object) {
  QXKDocEngine* engine = EngineOf(scene_.get());
  if (!engine || !engine->annotation() || !object) return std::nullopt;
  return engine->annotation()->getContentTextforAnnObject(object);
}

qx::ui::ViewControllerPtr KitAnnotationListScene::makeList() {
  QXKDocEngine* engine = EngineOf(scene_.get());
  if (!engine || (engine->docType() != 0 && engine->docType() != 1)) return nullptr;
  auto* controller = dynamic_cast<QXKDocController*>(scene_->internalScene()->docController());
  if (!controller) return nullptr;
  auto list = std::make_shared<AnnotationViewController>();
  list->delegate = controller;
  list->sceneDelegate = this;
  return list;
}
