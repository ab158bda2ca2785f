// QXCommentPaging: the rows of a paged comment or reply list, each id once, and whether asking
// for another page still makes sense. A server may answer every page with the same items (or
// echo page 1) under a total that promises more; the handler then never reaches its last
// page, and a load-more row that asks whenever it is drawn would ask for ever. A later page
// that brings no id not already shown ends the paging until the next first page.
#pragma once
#include <set>
#include <string>
#include <vector>

class QXCommentPaging {
 public:
  /// A first page was asked for: paging may go on again once it arrives.
  void FirstPageAsked() { moreAsked_ = false; }
  /// A later page was asked for.
  void MoreAsked() { moreAsked_ = true; }

  /// After every answer, with the ids the handler holds now, in order (empty ids never count
  /// as repeats). `ok` says whether the answer was a page; a failed later page ends the paging
  /// too, so an automatic load-more row does not ask again on every redraw.
  void Answered(const std::vector<std::string>& ids, bool ok) {
    const size_t before = rows_.size();
    if (ok) Rebuild(ids);
    if (moreAsked_) stalled_ = !ok || rows_.size() <= before;
    else if (ok) stalled_ = false;
    moreAsked_ = false;
  }
  /// Rebuilds the rows without judging the paging (a redraw before any answer).
  void Rebuild(const std::vector<std::string>& ids) {
    rows_.clear();
    std::set<std::string> seen;
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i].empty() || seen.insert(ids[i]).second) rows_.push_back(static_cast<int>(i));
  }

  /// The handler's index of each shown row.
  const std::vector<int>& rows() const { return rows_; }
  int count() const { return static_cast<int>(rows_.size()); }
  /// The handler's index of row `row`, or -1.
  int At(int row) const { return row >= 0 && row < count() ? rows_[row] : -1; }
  bool stalled() const { return stalled_; }
  /// A later page was asked for and has not been answered yet.
  bool moreAsked() const { return moreAsked_; }

 private:
  std::vector<int> rows_;
  bool moreAsked_ = false;
  bool stalled_ = false;
};
