// FetchedList: re-runs its fetch after every save and reports the difference by object
// identity. Objects kept in both results stay put when they belong to a longest run whose
// order is unchanged; only the others are reported as moves.
#include "platform/objectstore/fetchedlist.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qx::store {

FetchedList::FetchedList(Context* context, FetchRequest request)
    : context_(context), request_(std::move(request)) {
  token_ = context_->AddObserver([this](const ChangeNotice& n) { OnSaved(n); });
}

FetchedList::~FetchedList() { context_->RemoveObserver(token_); }

bool FetchedList::PerformFetch(std::string* error) {
  return context_->Fetch(request_, &rows_, error);
}

void FetchedList::OnSaved(const ChangeNotice& notice) {
  // Saves of entities the request never reads cannot change its rows.
  bool touched = notice.Touches(request_.entity);
  const EntityDesc* entity = context_->GetModel().Find(request_.entity);
  if (!touched && entity && request_.predicate)
    for (const std::string& related : request_.predicate->RelatedEntities(*entity))
      touched = touched || notice.Touches(related);
  if (!touched) return;
  std::vector<Object*> fresh;
  if (!context_->Fetch(request_, &fresh, nullptr)) return;
  std::vector<Object*> old = rows_;
  std::unordered_map<Object*, size_t> oldIndex, newIndex;
  for (size_t i = 0; i < old.size(); ++i) oldIndex[old[i]] = i;
  for (size_t i = 0; i < fresh.size(); ++i) newIndex[fresh[i]] = i;

  // Kept objects in new order, by old index: the longest increasing run stays in place.
  std::vector<size_t> keptNew, seq;
  for (size_t i = 0; i < fresh.size(); ++i) {
    auto it = oldIndex.find(fresh[i]);
    if (it != oldIndex.end()) { keptNew.push_back(i); seq.push_back(it->second); }
  }
  std::vector<size_t> tails, tailAt, prev(seq.size(), SIZE_MAX);
  for (size_t i = 0; i < seq.size(); ++i) {
    size_t pos = std::lower_bound(tails.begin(), tails.end(), seq[i]) - tails.begin();
    if (pos == tails.size()) { tails.push_back(seq[i]); tailAt.push_back(i); }
    else { tails[pos] = seq[i]; tailAt[pos] = i; }
    prev[i] = pos > 0 ? tailAt[pos - 1] : SIZE_MAX;
  }
  std::unordered_set<Object*> stay;
  for (size_t i = tailAt.empty() ? SIZE_MAX : tailAt.back(); i != SIZE_MAX; i = prev[i])
    stay.insert(fresh[keptNew[i]]);

  std::unordered_set<int64_t> updated;
  auto up = notice.updated.find(request_.entity);
  if (up != notice.updated.end()) updated.insert(up->second.begin(), up->second.end());

  struct Step { Object* o; FetchedListDelegate::Change c; size_t from, to; };
  std::vector<Step> steps;
  for (size_t i = 0; i < old.size(); ++i)
    if (!newIndex.count(old[i])) steps.push_back({old[i], FetchedListDelegate::Change::kDelete, i, i});
  for (size_t i = 0; i < fresh.size(); ++i) {
    Object* o = fresh[i];
    auto it = oldIndex.find(o);
    if (it == oldIndex.end()) steps.push_back({o, FetchedListDelegate::Change::kInsert, i, i});
    else if (!stay.count(o)) steps.push_back({o, FetchedListDelegate::Change::kMove, it->second, i});
    else if (updated.count(o->Id())) steps.push_back({o, FetchedListDelegate::Change::kUpdate, it->second, i});
  }
  rows_ = std::move(fresh);
  if (steps.empty() || !delegate_) return;
  FetchedListDelegate* d = delegate_;
  d->WillChangeContent();
  for (const Step& s : steps) d->DidChangeObject(s.o, s.c, s.from, s.to);
  d->DidChangeContent();
}

}  // namespace qx::store
