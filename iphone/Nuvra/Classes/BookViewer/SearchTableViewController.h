// SearchTableViewController: every hit of an in-book search, one row each with the match in
// blue inside its surrounding text. Choosing a row hands the hit to the delegate and closes the
// list. The search itself (searchBook) runs the scene's step to the end of the book, on the
// main thread, before the list is shown. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

class NuvraKitScene;

class SearchTextDelegate {
 public:
  virtual ~SearchTextDelegate() = default;
  virtual void didSelectResult(const QXKDictionary& hit) = 0;
};

/// A label that draws the characters [matchBegin, matchBegin + matchLength) in its match
/// colour; a range outside the text colours only what lies inside.
class SearchResultLabel : public qx::ui::Label {
 public:
  explicit SearchResultLabel(const qx::ui::Rect& frame = qx::ui::Rect()) : Label(frame) {}
  const char* className() const override { return "SearchResultLabel"; }
  void setMatch(long long begin, long long length) { begin_ = begin, length_ = length; }
  long long matchBegin() const { return begin_; }
  long long matchLength() const { return length_; }
  qx::ui::Color matchColor() const { return qx::ui::Color::rgba(0, 0.478, 1); }
  /// The match's boxes in the label's bounds, one per line it spans.
  std::vector<qx::ui::Rect> matchRects() const;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  long long begin_ = 0, length_ = 0;
};

class SearchTableViewController : public qx::ui::ViewController,
                                  public qx::ui::TableViewDataSource,
                                  public qx::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 80;
  static constexpr double kTextInset = 15;  // the text's and the separator's, left and right
  static constexpr const char* kCellId = "searchcell";

  /// A hit's context cut to the lines of a row: text is dropped on the side that has more
  /// of it, each cut end shown as "…", so the match stays whole and near the middle.
  struct FittedContext {
    std::string text;
    long long begin = 0, length = 0;  // the match in text, in characters
    int lines = 0;                    // the lines text takes, at most the row's
  };
  static FittedContext fitContext(const std::string& text, long long begin, long long length,
                                  const qx::ui::Font& font, double width);

  SearchTableViewController() = default;
  const char* className() const override { return "SearchTableViewController"; }

  /// Every hit of `text` in the open book, in the order the scene reports them; none for an
  /// empty text.
  static QXKArray searchBook(NuvraKitScene& scene, const std::string& text);

  void setDatas(QXKArray datas) { datas_ = std::move(datas); }
  const QXKArray& datas() const { return datas_; }
  void setDelegate(SearchTextDelegate* delegate) { delegate_ = delegate; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void configBackItem();
  void backToRead();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  qx::ui::TableView* tableView() const { return tableView_.get(); }

 private:
  QXKArray datas_;
  SearchTextDelegate* delegate_ = nullptr;  // borrowed: the reading screen
  std::shared_ptr<qx::ui::TableView> tableView_;
};
