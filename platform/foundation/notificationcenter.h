// NotificationCenter: process-wide broadcast of named notices ("loginstate", reachability
// changes) from a poster to every observer registered for the name, in registration order.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qx {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
  std::string name;
  const void* object = nullptr;  // the poster's token; only compared, never dereferenced here
  UserInfo userInfo;
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using ObserverId = uint64_t;

  static NotificationCenter& Default();
  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  /// Registers `fn` for notices named `name` (empty: every name) posted with `object` (null:
  /// from any poster). `owner` is the token RemoveObserver(owner) later drops it by; an owner
  /// must remove its observers before it dies. Any thread.
  ObserverId AddObserver(const void* owner, const std::string& name, Observer fn,
                         const void* object = nullptr);
  /// Drops every observer of `owner` / of `owner` for `name` / the one `id`. Safe during a
  /// delivery, from any observer: a dropped observer that has not been called yet for the
  /// current notice is not called.
  void RemoveObserver(const void* owner);
  void RemoveObserver(const void* owner, const std::string& name);
  void RemoveObserverById(ObserverId id);

  /// Calls the matching observers now, on the calling thread, in registration order.
  /// Observers added during the delivery hear only later notices.
  void Post(const std::string& name, const void* object = nullptr, const UserInfo& info = {});
  /// Any thread: posts the notice from the main run loop.
  void PostOnMain(const std::string& name, const void* object = nullptr,
                  const UserInfo& info = {});

  size_t ObserverCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx
