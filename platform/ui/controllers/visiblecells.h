// Lookups over the cells a table or collection view has on screen, kept as a map from index
// path to the owned cell; both views answer these questions the same way.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/controllers/tableview.h"

namespace qx::ui::visiblecells {

template <typename Cell>
using Map = std::map<IndexPath, std::shared_ptr<Cell>>;

template <typename Cell>
std::vector<IndexPath> IndexPaths(const Map<Cell>& visible) {
  std::vector<IndexPath> out;
  out.reserve(visible.size());
  for (auto& entry : visible) out.push_back(entry.first);
  return out;
}

/// Borrowed; null when the row is not on screen.
template <typename Cell>
Cell* Find(const Map<Cell>& visible, const IndexPath& ip) {
  auto it = visible.find(ip);
  return it == visible.end() ? nullptr : it->second.get();
}

/// (-1, -1) when the cell is not one of ours on screen.
template <typename Cell>
IndexPath IndexPathOf(const Map<Cell>& visible, const Cell* cell) {
  for (auto& entry : visible)
    if (entry.second.get() == cell) return entry.first;
  return IndexPath(-1, -1);
}

}  // namespace qx::ui::visiblecells
