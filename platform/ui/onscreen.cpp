// A handful of entries at most (a chat and what sits beside it), so a plain vector.
#include "platform/ui/onscreen.h"

#include <algorithm>
#include <vector>

namespace qx::ui {

namespace {

struct Entry {
  const void* owner;
  std::string kind, key;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

}  // namespace

void OnScreen::Show(const void* owner, const std::string& kind, const std::string& key) {
  Hide(owner);
  Entries().push_back({owner, kind, key});
}

void OnScreen::Hide(const void* owner) {
  auto& e = Entries();
  e.erase(std::remove_if(e.begin(), e.end(), [&](const Entry& x) { return x.owner == owner; }),
          e.end());
}

bool OnScreen::IsShown(const std::string& kind, const std::string& key) {
  for (const Entry& x : Entries())
    if (x.kind == kind && x.key == key) return true;
  return false;
}

bool OnScreen::IsShownKind(const std::string& kind) {
  for (const Entry& x : Entries())
    if (x.kind == kind) return true;
  return false;
}

void OnScreen::Reset() { Entries().clear(); }

}  // namespace qx::ui
