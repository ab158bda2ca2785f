// The tests' Secret Service: a private D-Bus session bus (no service activation, so a stopped
// keyring stays stopped) and GNOME Keyring on it, unlocked with a test password, its keyrings
// in a private folder. Starting it points this process's DBUS_SESSION_BUS_ADDRESS at the bus.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

namespace qx::test {

class Keyring {
 public:
  /// The process's one bus and keyring, started on first use and stopped at exit. Null, with
  /// the reason in *error, when dbus-daemon or gnome-keyring-daemon is missing or fails.
  static Keyring* Shared(std::string* error);
  ~Keyring();
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;

  /// Stops the keyring daemon (the bus stays): from now on no Secret Service answers.
  void StopService();
  /// Starts it again over the same keyrings; true once it answers.
  bool StartService(std::string* error);
  bool serviceRunning() const { return keyring_ > 0; }
  /// Points DBUS_SESSION_BUS_ADDRESS at the bus again, or takes it away (no session bus).
  void UseBus(bool use);

 private:
  Keyring() = default;

  std::string dir_;
  std::string address_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

}  // namespace qx::test
