/*
 * Owns the scenes through one lazily made director, the last one pushed being active. Taking a
 * scene off the stack deletes it. Nothing here locks, so calls must not overlap across threads.
 */
#include "NuvraKit/Source/Director/QXKDirector.h"

#include "NuvraKit/Source/Scene/QXKScene.h"

namespace {
QXKDirector* g_director = nullptr;
}

QXKDirector::QXKDirector() { scenesStack_.reserve(10); }
QXKDirector::~QXKDirector() = default;

QXKDirector* QXKDirector::sharedDirector() {
  if (!g_director) g_director = new QXKDirector();
  return g_director;
}

void QXKDirector::releaseSharedDirector() {
  delete g_director;
  g_director = nullptr;
}

void QXKDirector::pushScene(std::unique_ptr<QXKScene> scene) {
  if (scene) scenesStack_.push_back(std::move(scene));
}

void QXKDirector::popScene() {
  if (!scenesStack_.empty()) scenesStack_.pop_back();
}

bool QXKDirector::removeScene(QXKScene* scene) {
  for (auto it = scenesStack_.begin(); it != scenesStack_.end(); ++it) {
    if (it->get() == scene) {
      // Erasing deletes the scene, so the caller's pointer dangles afterwards; it also invalidates
      // the iterator, hence the immediate return.
      scenesStack_.erase(it);
      return true;
    }
  }
  return false;
}

QXKScene* QXKDirector::getActiveScene() const {
  return scenesStack_.empty() ? nullptr : scenesStack_.back().get();
}
