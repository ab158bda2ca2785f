// FetchedList: a live query. It holds the result of one fetch request and re-runs it after each
// save of its context, telling its delegate what changed between the old and the new rows.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/objectstore/context.h"

namespace qx::store {

class FetchedListDelegate {
 public:
  enum class Change { kInsert, kDelete, kMove, kUpdate };
  virtual ~FetchedListDelegate() = default;
  virtual void WillChangeContent() {}
  /// Deletes and moves name their old index, inserts and moves their new one, updates both.
  /// Applying deletes and move-sources (old indexes, any order) to the old rows, then inserts
  /// and move-targets in ascending new index, gives the new rows.
  virtual void DidChangeObject(Object* /*object*/, Change /*change*/, size_t /*oldIndex*/,
                               size_t /*newIndex*/) {}
  virtual void DidChangeContent() {}
};

class FetchedList {
 public:
  /// The context is borrowed and must outlive the list; so must the delegate, or be unset.
  FetchedList(Context* context, FetchRequest request);
  ~FetchedList();
  FetchedList(const FetchedList&) = delete;
  FetchedList& operator=(const FetchedList&) = delete;

  void SetDelegate(FetchedListDelegate* delegate) { delegate_ = delegate; }
  /// Runs the request now; later saves re-run it by themselves.
  bool PerformFetch(std::string* error);
  const std::vector<Object*>& Objects() const { return rows_; }

 private:
  void OnSaved(const ChangeNotice& notice);

  Context* context_;
  FetchRequest request_;
  FetchedListDelegate* delegate_ = nullptr;
  std::vector<Object*> rows_;
  int token_ = 0;
};

}  // namespace qx::store
