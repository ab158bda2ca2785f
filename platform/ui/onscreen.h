// OnScreen: which conversation screens are visible right now, whoever pushed them. A screen
// says what it shows (a kind and a key, e.g. "chat" and a peer's address) while it is visible
// and takes it back when it goes; code that must not count what the user is looking at asks
// here instead of walking some navigation stack it may not be part of. Main thread only.
#pragma once
#include <string>

namespace qx::ui {

class OnScreen {
 public:
  /// `owner` (only compared, never used) now shows `key` of `kind`; replaces what it showed.
  static void Show(const void* owner, const std::string& kind, const std::string& key);
  /// `owner` shows nothing any more; harmless when it showed nothing.
  static void Hide(const void* owner);
  /// Whether some visible screen shows exactly that key of that kind.
  static bool IsShown(const std::string& kind, const std::string& key);
  /// Whether some visible screen shows anything of that kind.
  static bool IsShownKind(const std::string& kind);
  /// Forgets every entry (tests).
  static void Reset();
};

}  // namespace qx::ui
