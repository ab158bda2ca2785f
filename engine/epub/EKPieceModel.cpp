// Ownership of the piece model's records, the parser's text cache and the map orderings.
#include "engine/epub/EKPieceModel.h"

#include "engine/epub/EKCSSRecords.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <string>

// The members free the records. Deleting through unique_ptr needs the complete record types where
// this destructor is defined.
__EKHTMLCONTENT::~__EKHTMLCONTENT() = default;

__EKGRAPHCONTENT::~__EKGRAPHCONTENT() = default;

// With this deleter a unique_ptr can hold page data where the type is only declared; the delete is
// compiled here, where it is complete.
void EKHTMLPageDataDeleter::operator()(__EKHTMLPAGEDATA* data) const { delete data; }

// Both the type and the stored record must agree: a text piece holding some other record gives
// null, and so does a block piece holding an __EKHTMLCONTENT.
__EKHTMLCONTENT* __EKHTMLPIECE::Content() const {
  if (type == EK_PIECE_TEXT || type == EK_PIECE_IMAGE || type == EK_PIECE_LISTITEM) {
    return ContentAs<__EKHTMLCONTENT>();
  }
  return nullptr;
}

__EKGRAPHCONTENT* __EKHTMLPIECE::Graph() const {
  return type == EK_PIECE_GRAPH ? ContentAs<__EKGRAPHCONTENT>() : nullptr;
}

void CParserStrCache::Add(const unsigned short* source, long count) {
  Chunk chunk{nullptr, 0};
  if (source && count > 0) {
    // make_unique zero-fills the array, so the extra unit is the terminator; the source itself
    // needs none.
    chunk.text = std::make_unique<wchar_t[]>(static_cast<size_t>(count) + 1);
    for (long i = 0; i < count; ++i) chunk.text[i] = static_cast<wchar_t>(source[i]);
    chunk.length = count;
  } else {
    chunk.text = std::make_unique<wchar_t[]>(1);
  }
  m_total += chunk.length;
  m_chunks.push_back(std::move(chunk));
  // Empty chunks count too, so text followed by an empty chunk no longer has an only string.
  ++m_count;
}

// The buffer belongs to the cache and lasts until Clear. Trimming it leaves the recorded lengths
// as they were.
wchar_t* CParserStrCache::GetTheOnlyString() {
  return m_count == 1 ? m_chunks.front().text.get() : nullptr;
}

CUnicodeString& CParserStrCache::ToStr(CUnicodeString& out) const {
  out.Empty();
  // The total holds the lengths as added, so it is an upper limit for the reserve: "abc" trimmed
  // to "ab" still counts 3 but joins as 2.
  if (m_count < 1 || m_total <= 0) return out;
  std::wstring joined;
  joined.reserve(static_cast<size_t>(m_total));
  // A chunk trimmed in place may be shorter than recorded: stop at its terminator.
  for (const Chunk& c : m_chunks) joined.append(c.text.get(), std::wcslen(c.text.get()));
  out = joined.c_str();
  return out;
}

void CParserStrCache::Clear() {
  m_chunks.clear();
  m_total = 0;
  m_count = 0;
}

void __EKCHAPTERCACHDATA::Clear() {
  strings.clear();
  destinations.clear();
}

long CEKTimeCounter::GetTime() const {
  const auto elapsed = std::chrono::steady_clock::now() - m_start;
  // Part milliseconds are dropped: 1999 microseconds give 1.
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Size decides before any id, so {9} sorts before {1, 2}. Apart from the same-pointer case both
// lists are read, so neither may be null.
bool EKCompareCSSIDVec::operator()(const std::vector<long>* a, const std::vector<long>* b) const {
  if (a == b) return false;
  if (a->size() != b->size()) return a->size() < b->size();
  for (size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i] != (*b)[i]) return (*a)[i] < (*b)[i];
  }
  return false;
}

bool EKCompareCOLORINFO::operator()(const __EKCOLORINFO* a, const __EKCOLORINFO* b) const {
  if (a == b || !a || !b) return a < b;
  if (a->kind != b->kind) return a->kind < b->kind;
  // Compares four ints as raw bytes from alpha on, so those fields must stay adjacent in the
  // record. The order is consistent but not numeric: on a little-endian machine 256 sorts before
  // 1.
  return std::memcmp(&a->alpha, &b->alpha, 4 * sizeof(int)) < 0;
}

bool EKCompareXMLString16::operator()(const unsigned short* a, const unsigned short* b) const {
  if (!a || !b) return a < b;
  if (a == b) return false;
  for (;; ++a, ++b) {
    unsigned x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    // Reached at the first difference or when both names end together; then x and y are both 0 and
    // the result is false, as a map needs for equal keys.
    if (x != y || !x) return x < y;
  }
}

namespace {

// A missing name sorts first; -1, 0 or 1.
int CompareNames(const wchar_t* a, const wchar_t* b, bool ignoreCase) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  // Only the sign of the library result has meaning, so it is reduced to -1 or 1.
  const int c = ignoreCase ? wcscasecmp(a, b) : std::wcscmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool EKCompareFontCharset::operator()(const __EKFONTFORCHARSET& a,
                                      const __EKFONTFORCHARSET& b) const {
  if (a.charset != b.charset) return a.charset < b.charset;
  if (a.genericFamily != b.genericFamily) return a.genericFamily < b.genericFamily;
  return CompareNames(a.faceName, b.faceName, true) < 0;
}

// Case counts in the face here, unlike in the charset ordering: "Song" and "song" are two keys.
bool EKCompareExtFontKey::operator()(const __EKEXTFONTKEY& a, const __EKEXTFONTKEY& b) const {
  if (a.fontId != b.fontId) return a.fontId < b.fontId;
  if (a.style != b.style) return a.style < b.style;
  if (a.weight != b.weight) return a.weight < b.weight;
  return CompareNames(a.faceName, b.faceName, false) < 0;
}

bool EKCompareStyleFontKey::operator()(const __EKSTYLEFONTCACHKEY& a,
                                       const __EKSTYLEFONTCACHKEY& b) const {
  if (a.charset != b.charset) return a.charset < b.charset;
  return a.fontId < b.fontId;
}

// A void pointer carries no destructor, so kind must match the record really stored in data. The
// link target, the link URL and a text record's text are not freed here.
void EKReleaseNode(__EKDATANODE* node) {
  if (!node) return;
  switch (node->kind) {
    case 0:
      delete static_cast<__EKTEXTNODEDATA*>(node->data);
      break;
    case 1: delete static_cast<__EKIMAGENODEDATA*>(node->data); break;
    case 2:
      delete static_cast<__EKPATHNODEDATA*>(node->data);
      break;
    default: break;
  }
  delete node;
}

// Appends this sheet's id before those of its imports and does not empty the list first. The depth
// limit also ends circular imports: started at depth 0, levels 0 to 5 add their ids, and a sheet
// reached twice is listed twice.
void __EKCSSINCLUDEDATA::CollectVecID(std::vector<long>& ids, int depth) const {
  ids.push_back(id);
  if (depth > 4) return;
  for (const __EKCSSINCLUDEDATA* sheet : imports) {
    if (sheet) sheet->CollectVecID(ids, depth + 1);
  }
}
