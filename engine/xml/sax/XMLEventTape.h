// The events an XML text reads back as, noted by the writer that made the text: a reader of
// those very bytes on the same thread (the part coder, a page copy) replays them instead of
// parsing the text again. A tape is only ever taken for bytes equal to the ones it was noted
// with, so a reader given any other text parses it as before.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct XMLEventTape {
  // Records one after another, each a kind byte and NUL-ended UTF-8 fields (no text the writer
  // notes holds a NUL): kStart name, kAttribute name value (after its element's kStart, in the
  // text's order), kText characters, kEnd name.
  static constexpr char kStart = 'S', kAttribute = 'A', kText = 'T', kEnd = 'E';
  std::string records;
  std::string text;  // the XML text, byte for byte
};

struct XMLTextPiece {
  const unsigned char* data;
  size_t size;
};

/// Puts a finished text and its events on this thread's shelf, which keeps the last two
/// (the older one only while both stay under a few MiB).
void XMLOfferEventTape(std::string text, std::string records);

/// Whether this thread's shelf holds a tape of a text of this many bytes: a reader asks before
/// it reads a text whole only to look for its tape.
bool XMLEventTapeOfLength(long long length);

/// The tape offered on this thread for exactly the bytes of these pieces, taken off the shelf;
/// null when there is none.
std::unique_ptr<XMLEventTape> XMLTakeEventTape(const XMLTextPiece* pieces, size_t count);

/// Walks a tape's records in order: each element's start with its attributes (name, value
/// pairs ended by a null, kept in `attrs`, the caller's scratch), each text with its length in
/// bytes, each end. A callback answering false stops the walk. False for a record of no kind a
/// writer notes (the tape is not one of ours); allocation failures are thrown.
template <typename Start, typename Text, typename End>
bool XMLWalkEventTape(const XMLEventTape& tape, std::vector<const char*>& attrs, Start&& start,
                      Text&& text, End&& end) {
  const char* p = tape.records.data();
  const char* const last = p + tape.records.size();
  // Each field ends in a NUL: the fields handed on point into the tape itself.
  auto field = [&p, last]() {
    const char* at = p;
    while (p < last && *p) ++p;
    if (p < last) ++p;
    return at;
  };
  while (p < last) {
    const char kind = *p++;
    if (kind == XMLEventTape::kStart) {
      const char* name = field();
      attrs.clear();
      while (p < last && *p == XMLEventTape::kAttribute) {
        ++p;
        attrs.push_back(field());
        attrs.push_back(field());
      }
      attrs.push_back(nullptr);
      if (!start(name, attrs.data())) return true;
    } else if (kind == XMLEventTape::kText) {
      const char* characters = field();
      if (!text(characters, static_cast<int>(p - characters - 1))) return true;
    } else if (kind == XMLEventTape::kEnd) {
      if (!end(field())) return true;
    } else {
      return false;
    }
  }
  return true;
}
