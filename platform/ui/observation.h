// Observations: observers of the default notification centre that end with the object holding
// them. A screen keeps one as a member, so a notice posted after the screen is gone reaches
// nothing, whatever path (pop, dealloc, a base class) ends it.
#pragma once
#include <string>

#include "platform/foundation/notificationcenter.h"

namespace qx::ui {

class Observations {
 public:
  Observations() = default;
  Observations(const Observations&) = delete;
  Observations& operator=(const Observations&) = delete;
  ~Observations() { clear(); }

  /// Registers `fn` for `name` from any poster; it stays until clear() or destruction.
  void add(const std::string& name, NotificationCenter::Observer fn) {
    NotificationCenter::Default().AddObserver(this, name, std::move(fn));
  }
  void remove(const std::string& name) { NotificationCenter::Default().RemoveObserver(this, name); }
  void clear() { NotificationCenter::Default().RemoveObserver(this); }
};

}  // namespace qx::ui
