#include "engine/xml/sax/XMLEventTape.h"

#include <cstring>
#include <deque>
#include <utility>

namespace {

// A text is read back right after it is written (stored part, copied part), so two places
// are enough; the oldest goes first.
constexpr size_t kShelf = 2;
// What a thread keeps for a reader that may never come: the newest text always, older ones
// while the shelf holds no more than this.
constexpr size_t kShelfBytes = size_t{4} << 20;

thread_local std::deque<XMLEventTape> t_shelf;

}  // namespace

void XMLOfferEventTape(std::string text, std::string records) {
  try {
    while (t_shelf.size() >= kShelf) t_shelf.pop_front();
    t_shelf.push_back(XMLEventTape{std::move(records), std::move(text)});
    size_t held = 0;
    for (const XMLEventTape& t : t_shelf) held += t.text.size() + t.records.size();
    while (t_shelf.size() > 1 && held > kShelfBytes) {
      held -= t_shelf.front().text.size() + t_shelf.front().records.size();
      t_shelf.pop_front();
    }
  } catch (...) {
    // Without the tape, the reader parses the text.
  }
}

bool XMLEventTapeOfLength(long long length) {
  if (length <= 0) return false;
  for (const XMLEventTape& t : t_shelf)
    if (static_cast<unsigned long long>(t.text.size()) == static_cast<unsigned long long>(length))
      return true;
  return false;
}

std::unique_ptr<XMLEventTape> XMLTakeEventTape(const XMLTextPiece* pieces, size_t count) {
  if (t_shelf.empty() || (!pieces && count)) return nullptr;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += pieces[i].size;
  for (auto it = t_shelf.begin(); it != t_shelf.end(); ++it) {
    if (it->text.size() != total) continue;
    size_t at = 0;
    bool same = true;
    for (size_t i = 0; i < count && same; ++i) {
      same = pieces[i].size == 0 ||
             std::memcmp(it->text.data() + at, pieces[i].data, pieces[i].size) == 0;
      at += pieces[i].size;
    }
    if (!same) continue;
    std::unique_ptr<XMLEventTape> tape(new (std::nothrow) XMLEventTape);
    if (!tape) return nullptr;
    *tape = std::move(*it);
    t_shelf.erase(it);
    return tape;
  }
  return nullptr;
}
