/*
 * Keeps a locked list of observers and calls those that match a posted name and object. Posting
 * collects the matches under the lock, then runs the callbacks on the posting thread; the deferred
 * form queues the same call on the main run loop. The removals share one filter that rebuilds the
 * list and flags what it drops, so a delivery already under way learns of them.
 */
#include "platform/foundation/notificationcenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/runloop.h"

namespace qx {

// Entries are shared so a delivery can walk a snapshot without holding the lock while
// observers run (they may add, remove or post); `removed` tells the walk to skip an entry
// dropped after the snapshot was taken.
struct Entry {
  NotificationCenter::ObserverId id;
  const void* owner;
  std::string name;
  const void* object;
  NotificationCenter::Observer fn;
  // Atomic because Post reads it after releasing mu, perhaps while another thread is removing.
  std::atomic<bool> removed{false};
};

struct NotificationCenter::Impl {
  mutable std::mutex mu;
  std::vector<std::shared_ptr<Entry>> entries;
  ObserverId nextId = 1;

  // pred runs with mu held, and the mutex is not recursive, so it must not call back into the
  // center. Kept entries stay in order, on which delivery order rests.
  template <class Pred>
  void RemoveIf(Pred pred) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::shared_ptr<Entry>> kept;
    kept.reserve(entries.size());
    for (auto& e : entries) {
      if (pred(*e)) {
        e->removed = true;
      } else {
        kept.push_back(std::move(e));
      }
    }
    entries.swap(kept);
  }
};

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter* center = new NotificationCenter;  // lives for the process
  return *center;
}

NotificationCenter::NotificationCenter() : impl_(new Impl) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::ObserverId NotificationCenter::AddObserver(const void* owner,
                                                               const std::string& name,
                                                               Observer fn,
                                                               const void* object) {
  auto e = std::make_shared<Entry>();
  e->owner = owner;
  e->name = name;
  e->object = object;
  e->fn = std::move(fn);
  std::lock_guard<std::mutex> lock(impl_->mu);
  e->id = impl_->nextId++;
  impl_->entries.push_back(e);
  return e->id;
}

void NotificationCenter::RemoveObserver(const void* owner) {
  impl_->RemoveIf([&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::RemoveObserver(const void* owner, const std::string& name) {
  impl_->RemoveIf([&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::RemoveObserverById(ObserverId id) {
  impl_->RemoveIf([&](const Entry& e) { return e.id == id; });
}

void NotificationCenter::Post(const std::string& name, const void* object, const UserInfo& info) {
  std::vector<std::shared_ptr<Entry>> snapshot;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (const auto& e : impl_->entries) {
      if ((e->name.empty() || e->name == name) && (!e->object || e->object == object)) {
        snapshot.push_back(e);
      }
    }
  }
  Notification note{name, object, info};
  for (const auto& e : snapshot) {
    if (!e->removed) e->fn(note);
  }
}

void NotificationCenter::PostOnMain(const std::string& name, const void* object,
                                    const UserInfo& info) {
  // Copies name and info, since the caller's may be gone when the loop runs; this stays a plain
  // pointer, so the center must still exist then. Observers are matched at that time, not at this
  // call.
  RunLoop::Main().Post([this, name, object, info] { Post(name, object, info); });
}

size_t NotificationCenter::ObserverCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->entries.size();
}

}  // namespace qx
