// QXAddressControl: the staff directory: the recent contacts, a quick search per keystroke
// (each cancelling the one before), and a tapped colleague opening the contact detail or,
// for the ask screen, handed back as an expert. Main thread only.
#pragma once
#include <string>

#include "iphone/Classes/QXContactPicker.h"

/// The screen is the handler's user data; the listener keeps nothing.
class QXAddressUpdateDataListener final : public QXContactsAnswer {
 public:
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// With setQuestionctrl, expert-picker mode: a tapped colleague goes to the ask screen and
/// the screen pops.
class QXAddressControl : public QXContactPicker {
 public:
  QXAddressControl();
  const char* className() const override { return "QXAddressControl"; }

  void viewDidLoad() override;
  /// Also moves the search bar and list below a translucent navigation bar.
  void viewWillAppear(bool animated) override;

  /// The quick search; only once the keyboard was shown for the field.
  void textFieldDidChange(qx::ui::TextField& field);
  /// A failed search: the old text's matches must not stand under the new text.
  void searchFailed(int result);

  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  std::string titleForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 private:
  double topOffset_ = 0;  // how far the search bar and list were moved below the bars
  bool failed_ = false;  // the last search failed: no rows until the next change
};
