// QXGroupNameViewController: edits a room's name (at most 20 UTF-16 units, trimmed, never
// blank) or description (at most 150, sent as typed) with a live counter; typing past the
// limit is allowed, sending is not. A save posts the room-changed notice and pops. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/textfield.h"

class QXTextView;

class QXGroupNameViewController : public QXViewController, public qx::ui::TextViewDelegate {
 public:
  explicit QXGroupNameViewController(std::string text = "") : textContent(std::move(text)) {}
  ~QXGroupNameViewController() override;
  const char* className() const override { return "QXGroupNameViewController"; }

  static std::shared_ptr<QXGroupNameViewController> initWithGroupItem(const std::string& text);
  void setEditType(int type) { editType = type; }
  void setRoomID(const std::string& id) { roomID = id; }
  void commitBtnPressed();
  /// Posts the room-changed notice, then pops.
  void doneUpdate();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range,
                               const std::string& replacement) override;
  void textViewDidChange(qx::ui::TextView& tv) override;

  static constexpr size_t kNameLimit = 20;
  static constexpr size_t kDescLimit = 150;
  static constexpr const char* kRoomChanged = "QXGroupInfoExitViewController";

  std::string textContent;
  int editType = 0;
  std::string roomID;
  size_t limit = kNameLimit;
  size_t length = 0;
  bool overLimit = false;
  std::shared_ptr<QXTextView> textView;
  std::shared_ptr<qx::ui::Label> counter;
  std::shared_ptr<qx::ui::Button> doneButton;

 private:
  void updateCounter();
};
