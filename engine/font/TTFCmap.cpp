// Character lookups through the cmap's Windows subtables, and the format-4 subtable written
// into a subset. Every read is bounded by the subtable's view.
#include "engine/font/TTFCmap.h"

#include "engine/base/DKCodeConvert.h"

#include <algorithm>
#include <cstring>

namespace {

/// Subtables with a 32-bit length (formats 10, 12, 14) are cut to it; the 16-bit length of
/// formats 2 and 4 is known to overflow in large fonts, so those run to the cmap's end.
CTTFSpan SubtableView(CTTFSpan cmap, uint32_t offset, uint16_t format) {
  // An offset beyond the cmap gives a bad view, which the Valid checks then reject.
  CTTFSpan from = cmap.From(offset);
  if (format == 10 || format == 12) {
    // Formats 10 and 12 have a reserved word after the format, so the length sits at byte 4;
    // format 14 has it at byte 2.
    uint32_t length = from.U32(4);
    if (from.ok() && length <= from.size()) return from.Sub(0, length);
  } else if (format == 14) {
    uint32_t length = from.U32(2);
    if (from.ok() && length <= from.size()) return from.Sub(0, length);
  }
  // A stated length that runs past the cmap is ignored, not treated as an error. The view then
  // ends with the table, and Valid checks the counts against that.
  return from;
}

}  // namespace

// 518 is the 6-byte header plus 256 two-byte subheader keys. Subheaders and glyph entries are
// checked on each lookup.
bool CMapSubtableFomat2::Valid() { return m_sub.Has(0, 518); }

unsigned long CMapSubtableFomat2::GetOneGlyphIndex(unsigned long code, long) {
  if (code > 0xFFFF) return 0;
  CTTFSpan s = m_sub;
  uint32_t high = (code >> 8) & 0xFF, low = code & 0xFF;
  // A key is the subheader's index times 8, which is already its byte offset. For code 0x8140 the
  // key is read at 6 + 2 * 0x81 = 264; a key of 8 leads to the subheader at 518 + 8 = 526.
  uint16_t key = s.U16(6 + 2 * high);
  // Subheader 0 holds the one-byte codes: a two-byte code whose first byte leads nothing
  // else is no character.
  if (key == 0 && high != 0) return 0;
  uint64_t sub = 518 + uint64_t(key);
  uint16_t firstCode = s.U16(sub), entryCount = s.U16(sub + 2);
  uint16_t delta = s.U16(sub + 4), rangeOffset = s.U16(sub + 6);
  // The bound is computed in 32 bits, so firstCode + entryCount cannot wrap.
  if (!s.ok() || low < firstCode || low >= uint32_t(firstCode) + entryCount) return 0;
  // The range offset counts from its own position, sub + 6, not from the start of the subtable.
  uint16_t g = s.U16(sub + 6 + rangeOffset + 2ull * (low - firstCode));
  // An entry of 0 means no glyph and must be returned before delta is added, which would turn it
  // into a real glyph number.
  if (!s.ok() || g == 0) return 0;
  return (g + delta) & 0xFFFF;
}

// x2 is twice the segment count. Four arrays of x2 bytes, the 14-byte header and the 2-byte pad
// make 16 + 4 * x2; for 10 segments, 96 bytes. An odd x2 would misalign the arrays.
bool CMapSubtableFomat4::Valid() {
  CTTFSpan s = m_sub;
  uint16_t x2 = s.U16(6);
  return s.ok() && (x2 % 2) == 0 && s.Has(0, 16 + 4ull * x2);
}

// Walks the segments in order and stops at the first that contains the code. The glyph comes
// either straight from delta or through the glyph array behind the range offsets.
unsigned long CMapSubtableFomat4::GetOneGlyphIndex(unsigned long code, long) {
  CTTFSpan s = m_sub;
  uint64_t x2 = s.U16(6);
  uint64_t segs = x2 / 2;
  if (!s.ok() || segs == 0 || code > 0xFFFF) return 0;
  // The last segment (the 0xFFFF sentinel) is never searched.
  for (uint64_t i = 0; i + 1 < segs; ++i) {
    uint16_t end = s.U16(14 + 2 * i);
    uint16_t start = s.U16(16 + x2 + 2 * i);
    if (!s.ok()) return 0;
    if (code < start || code > end) continue;
    uint16_t delta = s.U16(16 + 2 * x2 + 2 * i);
    uint64_t rangePos = 16 + 3 * x2 + 2 * i;
    uint16_t rangeOffset = s.U16(rangePos);
    if (!s.ok()) return 0;
    // Delta is added modulo 65536, so it can act as a negative number: code 0x41 with delta 0xFFC2
    // gives 0x10003, which is cut to glyph 3.
    if (rangeOffset == 0) return (code + delta) & 0xFFFF;
    // Counted from the position of this range offset itself, which is why rangePos is kept. The
    // target can lie anywhere, so the read is checked again.
    uint16_t g = s.U16(rangePos + rangeOffset + 2 * (code - start));
    if (!s.ok() || g == 0) return 0;
    return (g + delta) & 0xFFFF;
  }
  return 0;
}

void CMapSubtableFomat4::Reset() {
  endCode.clear();
  startCode.clear();
  idDelta.clear();
  idRangeOffset.clear();
  segCount = 0;
}

// Each code gets a segment of its own, with range offset 0 so that lookup is just code plus delta.
// Format 4 needs ascending segments, so callers must add codes in that order.
void CMapSubtableFomat4::AddSegment(uint16_t code, uint16_t delta) {
  endCode.push_back(code);
  startCode.push_back(code);
  idDelta.push_back(delta);
  idRangeOffset.push_back(0);
  segCount = static_cast<uint16_t>(endCode.size());
}

// Appends to out without clearing it, since the cmap header is already there. The sentinel goes
// into copies of the arrays, so serializing twice does not add it twice; segCount does include it
// afterwards.
long CMapSubtableFomat4::TTFSerialize(std::vector<unsigned char>& out) {
  // The sentinel segment closes every written subtable.
  std::vector<uint16_t> ends = endCode, starts = startCode, deltas = idDelta,
                        ranges = idRangeOffset;
  ends.push_back(0xFFFF);
  starts.push_back(0xFFFF);
  // Delta 1 maps 0xFFFF to 0x10000, which wraps to glyph 0.
  deltas.push_back(1);
  ranges.push_back(0);
  size_t n = ends.size();
  // The length field has 16 bits. 8189 segments take 65,528 bytes and fit; one more does not. With
  // the sentinel counted, that leaves 8188 codes.
  if (16 + 8 * n > 0xFFFF) return DKR_FAILED;
  // Finds the largest power of two not above n, for the binary search fields. For n = 5: power 4,
  // log 2, searchRange 8 and rangeShift 10 - 8 = 2.
  uint32_t power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  segCount = static_cast<uint16_t>(n);
  segCountX2 = static_cast<uint16_t>(2 * n);
  searchRange = static_cast<uint16_t>(2 * power);
  entrySelector = static_cast<uint16_t>(log);
  rangeShift = static_cast<uint16_t>(segCountX2 - searchRange);
  CTTFWriter w(out);
  w.U16(4);
  w.U16(uint32_t(16 + 8 * n));
  w.U16(0);  // language
  w.U16(segCountX2);
  w.U16(searchRange);
  w.U16(entrySelector);
  w.U16(rangeShift);
  for (uint16_t v : ends) w.U16(v);
  w.U16(reservedPad);
  for (uint16_t v : starts) w.U16(v);
  for (uint16_t v : deltas) w.U16(v);
  for (uint16_t v : ranges) w.U16(v);
  return DKR_OK;
}

bool CMapSubtableFomat10::Valid() {
  CTTFSpan s = m_sub;
  uint32_t numChars = s.U32(16);
  return s.ok() && s.Has(20, 2ull * numChars);
}

unsigned long CMapSubtableFomat10::GetOneGlyphIndex(unsigned long code, long) {
  CTTFSpan s = m_sub;
  uint64_t start = s.U32(12), numChars = s.U32(16);
  // The first comparison protects the unsigned subtraction, which would wrap for a code below
  // start.
  if (!s.ok() || code < start || code - start >= numChars) return 0;
  uint16_t g = s.U16(20 + 2 * (code - start));
  return s.ok() ? g : 0;
}

bool CMapSubtableFomat12::Valid() {
  CTTFSpan s = m_sub;
  uint32_t groups = s.U32(12);
  return s.ok() && s.Has(16, 12ull * groups);
}

// Binary search over the half-open range [lo, hi). It relies on the groups being sorted by code
// and not overlapping, which Valid does not check.
unsigned long CMapSubtableFomat12::GetOneGlyphIndex(unsigned long code, long) {
  CTTFSpan s = m_sub;
  uint64_t lo = 0, hi = s.U32(12);
  if (!s.ok() || !s.Has(16, 12 * hi)) return 0;
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2, at = 16 + 12 * mid;
    uint32_t start = s.U32(at), end = s.U32(at + 4);
    if (code < start) {
      hi = mid;
    } else if (code > end) {
      lo = mid + 1;
    } else {
      // Glyphs run in step with the codes: in a group that starts at 0x1F600 with glyph 500, code
      // 0x1F603 gives 503.
      return static_cast<uint32_t>(s.U32(at + 8) + (code - start));
    }
  }
  return 0;
}

bool CMapSubtableFomat14::Valid() {
  CTTFSpan s = m_sub;
  uint32_t records = s.U32(6);
  return s.ok() && s.Has(10, 11ull * records);
}

// Keeps the Windows subtables and skips other platforms before their offsets are read, so damage
// there does not fail the load. heads and subtables are parallel lists and must grow together.
bool CTT_Cmap2::SetCmap() {
  CTTFSpan t = m_cmap;
  version = t.U16(0);
  uint16_t count = t.U16(2);
  if (!t.ok() || !t.Has(4, 8ull * count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    __CTT_CmapSubtableHead h;
    h.platformID = t.U16(4 + 8 * i);
    if (h.platformID != 3) continue;
    h.encodingID = t.U16(6 + 8 * i);
    h.offset = t.U32(8 + 8 * i);
    uint16_t format = t.U16(uint64_t(h.offset));
    if (!t.ok()) return false;
    CTTFSpan view = SubtableView(m_cmap, h.offset, format);
    std::unique_ptr<CMapSubtableFomat> sub;
    switch (format) {
      case 2: sub = std::make_unique<CMapSubtableFomat2>(format, view, this); break;
      case 4: sub = std::make_unique<CMapSubtableFomat4>(format, view, this); break;
      case 10: sub = std::make_unique<CMapSubtableFomat10>(format, view, this); break;
      case 12: sub = std::make_unique<CMapSubtableFomat12>(format, view, this); break;
      case 14: sub = std::make_unique<CMapSubtableFomat14>(format, view, this); break;
      // An unknown format leaves sub null. It is still stored, to keep the lists aligned, and
      // lookups step over it.
      default: break;
    }
    if (sub && !sub->Valid()) return false;
    heads.push_back(h);
    subtables.push_back(std::move(sub));
  }
  // Counts the subtables kept, which can be fewer than the table's own count.
  numTables = static_cast<uint16_t>(heads.size());
  return true;
}

// Tries the subtables in file order and returns the first nonzero glyph. Encodings other than 1
// and 3 yield nothing here.
unsigned long CTT_Cmap2::GetOneGlyphIndex(unsigned long code) {
  for (size_t i = 0; i < heads.size(); ++i) {
    CMapSubtableFomat* sub = subtables[i].get();
    if (!sub) continue;
    unsigned long glyph = 0;
    if (heads[i].encodingID == 1) {
      glyph = sub->GetOneGlyphIndex(code, 1);
    } else if (heads[i].encodingID == 3) {
      // PRC: the character in the system code page, two bytes read high byte first.
      wchar_t text[2] = {static_cast<wchar_t>(code), 0};
      char* multi = dk::WCharToChar(text, DK_MULTIBYTE_SYSTEM);
      if (!multi) continue;
      size_t n = std::strlen(multi);
      // The casts to unsigned char stop bytes from 0x80 up being sign-extended. Bytes 0xB0 0xA1
      // become 0xB0A1.
      unsigned long local = n == 1   ? (unsigned char)multi[0]
                            : n == 2 ? ((unsigned char)multi[0] << 8) | (unsigned char)multi[1]
                                     : 0;
      delete[] multi;
      if (n == 1 || n == 2) glyph = sub->GetOneGlyphIndex(local, 1);
    }
    if (glyph) return glyph;
  }
  return 0;
}

void CTT_Cmap2::CreateCmapFormat4(const unsigned long* codes, unsigned long count) {
  heads.clear();
  subtables.clear();
  __CTT_CmapSubtableHead h;
  h.platformID = 3;
  h.encodingID = 1;
  // The subtable follows the 4-byte header and a single 8-byte record.
  h.offset = 12;
  heads.push_back(h);
  auto sub = std::make_unique<CMapSubtableFomat4>(4, CTTFSpan(), this);
  // The glyph number comes from the position i in the input, so a code above 0xFFFF is left out
  // but still uses up its number, in step with the wanted glyphs.
  std::vector<std::pair<unsigned long, unsigned long>> pairs;
  for (unsigned long i = 0; i < count; ++i)
    if (codes[i] < 0x10000) pairs.emplace_back(codes[i], GetIndexStart() + i);
  // Sorting must be stable: equal codes keep the order they were given in, so the removal below
  // keeps the first.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // A code given twice keeps its first glyph: segments must not overlap.
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
  // Delta is glyph minus code modulo 65536, the inverse of the lookup: glyph 3 for code 0x41 gives
  // 0xFFC2.
  for (const auto& [code, glyph] : pairs)
    sub->AddSegment(static_cast<uint16_t>(code), static_cast<uint16_t>((glyph - code) & 0xFFFF));
  subtables.push_back(std::move(sub));
  numTables = 1;
}

// Offsets are written as stored, so they must already match where the subtables land, as the 12
// set by CreateCmapFormat4 does.
long CTT_Cmap2::TTFSerialize(std::vector<unsigned char>& out) {
  out.clear();
  CTTFWriter w(out);
  w.U16(version);
  w.U16(numTables);
  for (const auto& h : heads) {
    w.U16(h.platformID);
    w.U16(h.encodingID);
    w.U32(h.offset);
  }
  for (const auto& s : subtables)
    if (s && s->TTFSerialize(out)) return DKR_FAILED;
  return DKR_OK;
}

// A nonzero result, such as too many segments for format 4, makes the generator give up the whole
// subset.
long CTT_Cmap2::CreateOutputString() { return TTFSerialize(m_output); }
