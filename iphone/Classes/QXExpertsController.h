// QXExpertsController: the Q&A area's own expert picker: the recent contacts, a directory
// search as the user types, more pages on demand, and the chosen colleague handed to the ask
// screen. Main thread only.
#pragma once
#include <string>

#include "iphone/Classes/QXContactPicker.h"

/// The screen is the handler's user data; the listener keeps nothing.
class QXExpertsUpdateDataListener final : public QXContactsAnswer {
 public:
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXExpertsController : public QXContactPicker {
 public:
  QXExpertsController();
  const char* className() const override { return "QXExpertsController"; }

  void viewDidLoad() override;

  /// Searches `text`, or shows the recent contacts for "".
  void SearchContacts(const std::string& text);
  /// The load-more button's action.
  void loadMore();

  /// The search text is the field's text with the replacement applied at its range.
  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  std::string titleForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
};
