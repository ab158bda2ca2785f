// The events an XML text reads back as, noted by the writer that made the text: a reader of
// those very bytes on the same thread (the part coder, a page copy) replays them instead of
// parsing the text again. A tape is only ever taken for bytes equal to the ones it was noted
// with, so a reader given any other text parses it as before.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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

/// The tape offered on this thread for exactly the bytes of these pieces, taken off the shelf;
/// null when there is none.
std::unique_ptr<XMLEventTape> XMLTakeEventTape(const XMLTextPiece* pieces, size_t count);
