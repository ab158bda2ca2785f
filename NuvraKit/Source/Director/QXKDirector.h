// QXKDirector: keeps the internal scenes of the open documents, the newest on top. A scene is
// pushed after a successful open and removed when its public scene closes, so the stack holds
// exactly the open documents.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

class QXKScene;

class QXKDirector {
 public:
  /// Made on first use, on the main thread.
  static QXKDirector* sharedDirector();
  /// Releases the director and every scene it holds; the next use makes a fresh one.
  static void releaseSharedDirector();
  ~QXKDirector();

  void pushScene(std::unique_ptr<QXKScene> scene);
  void popScene();
  /// Removes (and deletes) that scene wherever it sits; NO when the stack does not hold it.
  bool removeScene(QXKScene* scene);
  /// The top of the stack, or null.
  QXKScene* getActiveScene() const;
  size_t sceneCount() const { return scenesStack_.size(); }

  qx::ui::Size winSize() const { return winSizeInPoints_; }
  bool isPaused() const { return isPaused_; }
  QXKScene* runningScene() const { return nullptr; }
  // Kept for callers of the animation-director shape; the kit has nothing to animate here.
  void end() {}
  void pause() {}
  void resume() {}
  void stopAnimation() {}
  void startAnimation() {}
  void drawScene() {}
  void purgeCachedData() {}
  void setDefaultValues() {}

 private:
  QXKDirector();
  bool isPaused_ = false;
  qx::ui::Size winSizeInPoints_;
  std::vector<std::unique_ptr<QXKScene>> scenesStack_;
};
