// Pasteboard: the general pasteboard of the process (text). A desktop back end may install a
// mirror so that what is copied here also reaches the desktop's clipboard. Main thread.
#pragma once
#include <functional>
#include <string>

namespace qx::ui {

class Pasteboard {
 public:
  static Pasteboard& general();

  void setString(const std::string& utf8);
  const std::string& string() const { return text_; }
  bool hasStrings() const { return has_; }
  /// Called with every string put here; null removes it.
  void setMirror(std::function<void(const std::string&)> mirror) { mirror_ = std::move(mirror); }
  /// Empty, without a mirror (tests).
  void reset();

 private:
  std::string text_;
  bool has_ = false;
  std::function<void(const std::string&)> mirror_;
};

}  // namespace qx::ui
