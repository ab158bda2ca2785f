// SuggestionsList: the drop-down under the search field that offers earlier search keys whose
// words begin with the typed text; a chosen row goes to the delegate. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"

/// Receives the suggestion the user picked.
class PassValueDelegate {
 public:
  virtual ~PassValueDelegate() = default;
  virtual void passValue(const std::string& value) = 0;
};

class SuggestionsList : public qx::ui::ViewController,
                        public qx::ui::TableViewDataSource,
                        public qx::ui::TableViewDelegate {
 public:
  ~SuggestionsList() override;
  const char* className() const override { return "SuggestionsList"; }
  /// The view is the table itself.
  void loadView() override;
  /// A thin grey border; the table stays hidden until there is a match.
  void viewDidLoad() override;
  qx::ui::TableView* tableView();

  /// Recomputes matchedStrings for the typed text and reloads; answers whether any matched.
  bool ChangeText(const std::string& text);
  /// The candidates any of whose words (split at single spaces) begins with `text`, ignoring
  /// letter case; each candidate once, in candidate order. Empty text matches nothing.
  static std::vector<std::string> Matches(const std::vector<std::string>& candidates,
                                          const std::string& text);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  std::vector<std::string> stringsArray;    // the candidates, newest first
  std::vector<std::string> matchedStrings;  // the rows
  PassValueDelegate* delegate = nullptr;    // borrowed

  static constexpr double kRowHeight = 30;
  static constexpr int kLabelTag = 10;
};
