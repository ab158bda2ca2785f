// The tries of the shipped hyphenation pattern files (and the English exception list as a
// load keeps it), made at build time by
// mkhyphenpatterns.py by the same rules as a load, with the bytes of the file each was made
// from: a load of a file of exactly those bytes takes its table instead of building one.
#pragma once
#include <cstddef>
#include <cstdint>

// Letters below this find the root's children through a table of as many entries.
constexpr uint32_t kHyphenRootIndexed = 0x250;

struct CTextHyphenPatternRef {
  uint32_t values = 0, length = 0;  // length + 1 gap values from values
};
struct CTextHyphenNode {
  uint32_t first = 0, count = 0;  // children
  int32_t pattern = -1;
};
struct CTextHyphenShippedTable {
  const wchar_t* file;  // below the resource folder
  const char* bytes;
  size_t size;
  const CTextHyphenPatternRef* list;
  size_t patterns;
  const uint8_t* values;
  size_t valueCount;
  const CTextHyphenNode* nodes;
  size_t nodeCount;
  const uint32_t* childLetter;
  const uint32_t* childNode;
  size_t childCount;
  const uint32_t* rootByLetter;  // kHyphenRootIndexed entries
};

// The English exception list as a load keeps it: word i is words[starts[i], starts[i + 1]).
struct CTextHyphenShippedExceptions {
  const wchar_t* file;
  const char* bytes;
  size_t size;
  const wchar_t* words;
  const uint32_t* starts;  // count + 1 entries
  size_t count;
};

extern const CTextHyphenShippedTable kShippedHyphenTables[];
extern const size_t kShippedHyphenTableCount;
extern const CTextHyphenShippedExceptions kShippedHyphenExceptions[];
extern const size_t kShippedHyphenExceptionCount;
