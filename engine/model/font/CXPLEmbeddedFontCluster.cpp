// The cluster reader owns the font bytes and pairs; each CXPLEFCFont points at the reader's
// bytes and looks codes up in the reader's pairs, which fonts naming one map share, until a code
// of it is renamed (it then sorts a copy of its own).
#include "engine/model/font/CXPLEmbeddedFontCluster.h"

#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/font/OpenTypeFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Turns a resource's font cluster file into fonts that can be looked up, recoded and exported as
// TrueType. PostParse resolves the location against the resource's base; the first request for a
// font or the font count then loads the file through the parser context and fills one slot per
// font. From a font, callers get glyphs, codes or a rebuilt font file. The pair lookups are binary
// searches with this comparison, so the pairs must stay in ascending code order.
bool ByCode(const DK_EFCGLYPHPAIR& a, const DK_EFCGLYPHPAIR& b) { return a.code < b.code; }
}  // namespace

CXPLEFCFont::CXPLEFCFont(const DK_EFCFONT& font)
    : m_pairs(font.pairs), m_count(font.pairs ? font.pairCount : 0), m_pData(font.data),
      m_nSize(font.length) {}

unsigned long CXPLEFCFont::GetGlyphIndex(unsigned long code) const {
  DK_EFCGLYPHPAIR key;
  key.code = static_cast<uint32_t>(code);
  // unsigned long can be 64 bits wide; 0x100000041 would be cut to 0x41 in the key, so larger
  // codes are turned away before the search.
  if (code > UINT32_MAX) return 0;
  const DK_EFCGLYPHPAIR* end = m_pairs + m_count;
  const DK_EFCGLYPHPAIR* it = std::lower_bound(m_pairs, end, key, ByCode);
  return it != end && it->code == code ? it->glyph : 0;
}

bool CXPLEFCFont::ReplaceCharCode(unsigned long oldCode, unsigned long newCode) {
  if (oldCode > UINT32_MAX || newCode > UINT32_MAX) return false;
  DK_EFCGLYPHPAIR key;
  key.code = static_cast<uint32_t>(oldCode);
  if (!std::binary_search(m_pairs, m_pairs + m_count, key, ByCode)) return false;
  // An empty m_own means the pairs are still shared. The search above succeeded, so at least one
  // pair is copied and this branch runs once per font. m_own keeps its size afterwards, which
  // keeps m_pairs valid.
  if (m_own.empty()) {
    try {
      m_own.assign(m_pairs, m_pairs + m_count);  // from now on this font's own
    } catch (const std::bad_alloc&) {
      return false;
    }
    m_pairs = m_own.data();
  }
  // Both positions are found before a code changes, while the array is still sorted. With 65 on
  // glyph 3 and 66 on glyph 7, renaming 65 to 66 leaves two entries for 66, both on glyph 7, so a
  // lookup may hit either and m_count still holds.
  auto old = std::lower_bound(m_own.begin(), m_own.end(), key, ByCode);
  key.code = static_cast<uint32_t>(newCode);
  auto found = std::lower_bound(m_own.begin(), m_own.end(), key, ByCode);
  old->code = static_cast<uint32_t>(newCode);
  if (found != m_own.end() && found != old && found->code == newCode) old->glyph = found->glyph;
  std::stable_sort(m_own.begin(), m_own.end(), ByCode);
  return true;
}

long CXPLEFCFont::GetTTFData(__DKFILEINFO& file) const {
  if (!m_pData || !m_nSize) return XPLR_EFCF_LOAD;
  std::vector<unsigned long> codes, glyphs;
  codes.reserve(m_count);
  glyphs.reserve(m_count);
  for (size_t i = 0; i < m_count; ++i) {
    codes.push_back(m_pairs[i].code);
    glyphs.push_back(m_pairs[i].glyph);
  }
  OpenTypeFile subsetter;
  if (subsetter.LoadOpenTypeMemory(m_pData, m_nSize) != 0) return XPLR_EFCF_LOAD;
  subsetter.m_bNoCmap = 0;
  subsetter.AddDownloadCmap(codes.data(), glyphs.data(), static_cast<unsigned long>(codes.size()));
  std::vector<unsigned char> out;
  // file.length is a signed 32-bit number, so a larger result counts as a failed generation. file
  // is written only after the last step that can fail.
  if (subsetter.GenerateNewFontData(out) != 0 || out.empty() || out.size() > 0x7FFFFFFF)
    return XPLR_EFCF_GENERATE;
  unsigned char* data = new (std::nothrow) unsigned char[out.size()];
  if (!data) return DKR_OUTOFMEMORY;
  std::memcpy(data, out.data(), out.size());
  file.data = data;
  file.length = static_cast<int32_t>(out.size());
  std::wcsncpy(file.name, L"ttf", sizeof file.name / sizeof file.name[0] - 1);
  return 0;
}

CXPLEmbeddedFontCluster::CXPLEmbeddedFontCluster() = default;
CXPLEmbeddedFontCluster::~CXPLEmbeddedFontCluster() {
  m_fonts.clear();  // before the reader whose bytes they point at
  m_pReader.reset();
}

void* CXPLEmbeddedFontCluster::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnit) return BaseUnitInterface();
  return CXPLBaseUnit::QueryInterface(id);
}

CXPLEditorObject* CXPLEmbeddedFontCluster::GetEditorObj() {
  return EditorOnce<CXPLEmbeddedFontClusterEditor>();
}

void CXPLEmbeddedFontCluster::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  if (!m_strBaseLoc.IsEmpty()) locs.push_back(m_strBaseLoc);
}

long CXPLEmbeddedFontCluster::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  auto* resource = dynamic_cast<CXPLSingleResource*>(collection->GetResource());
  if (!resource) return XPLR_EFC_NORESOURCE;
  CXPLParserLogger* logger = GetLogger();
  if (m_strBaseLoc.IsEmpty()) {
    if (logger) logger->AddError(XPL_LOG_EFCFILENAME, static_cast<unsigned long>(m_nID));
  } else {
    RelToAbsLoc(m_strBaseLoc, resource->GetResBaseLoc());
  }
  CXPLParserContext* context = GetParserContext();
  // Other contexts put the read off until a font is asked for; these two need a broken cluster
  // reported during parsing.
  if (context && (context->IsVerify() || context->IsForceSave())) {
    long rc = ParseEFCData();
    if (rc != 0) return DKSiteCode(rc, XPLR_EFC_PARSELOAD);
  }
  return DKSiteCode(CXPLBaseUnit::PostParse(collection), XPLR_EFC_POSTPARSE);
}

long CXPLEmbeddedFontCluster::ParseEFCData() {
  if (m_bRead) return 0;
  // Set before the read, so a failed one is not repeated: later calls return 0, and the failure
  // shows as missing fonts.
  m_bRead = true;
  try {
    return ReadFonts();
  } catch (const std::bad_alloc&) {
    // A cluster too large for memory draws with no font of it rather than ending the process.
    m_fonts.clear();
    m_pReader.reset();
    return DKR_OUTOFMEMORY;
  }
}

long CXPLEmbeddedFontCluster::ReadFonts() {
  CXPLParserContext* context = GetParserContext();
  CXPLParserLogger* logger = GetLogger();
  DKStreamPtr stream;
  if (m_strBaseLoc.IsEmpty() || !context || context->ExtractFile(m_strBaseLoc, stream, false) != 0 ||
      !stream) {
    if (logger) logger->AddError(XPL_LOG_EFCFILENAME, static_cast<unsigned long>(m_nID));
    return XPL_LOG_EFCFILENAME;
  }
  m_pReader.reset(new (std::nothrow) CXSLEmbeddedFontCluster());
  if (!m_pReader) return DKR_OUTOFMEMORY;
  long rc = m_pReader->Load(stream.get());
  stream.reset();
  if (rc != 0) {
    m_pReader.reset();
    return DKSiteCode(rc, XPLR_EFC_LOAD);
  }
  const uint32_t n = m_pReader->GetFontCount();
  m_fonts.clear();
  m_fonts.resize(n);
  for (uint32_t i = 1; i <= n; ++i) {
    DK_EFCFONT record;
    // A font that cannot be read keeps its null slot, so the numbers after it do not shift: with
    // font 2 of 3 bad, GetFont(3) still finds its own font.
    if (m_pReader->GetFont(i, record) != 0 || !record.data || record.length == 0) {
      if (logger) logger->AddError(XPL_LOG_EFCFONT, static_cast<unsigned long>(i));
      continue;
    }
    m_fonts[i - 1].reset(new (std::nothrow) CXPLEFCFont(record));
    if (!m_fonts[i - 1]) return DKR_OUTOFMEMORY;
  }
  return 0;
}

CXPLEFCFont* CXPLEmbeddedFontCluster::GetFont(int index) {
  // The result can be ignored: whatever the read could not supply is out of range or an empty
  // slot, and both give null.
  ParseEFCData();
  if (index < 1 || index > static_cast<int>(m_fonts.size())) return nullptr;
  return m_fonts[static_cast<size_t>(index - 1)].get();
}

long CXPLEmbeddedFontCluster::GetCharCode(int index, unsigned long* codes, unsigned& count) {
  CXPLEFCFont* font = GetFont(index);
  if (!font) return XPLR_EFC_NOFONT;
  const unsigned pairs = font->GetCharCodeCount();
  // count is the room in codes on entry and the number written on return. For 300 pairs, a null
  // codes gives 300; with room for 256, the first 256 codes are copied and count is 256.
  if (!codes) {
    count = pairs;
    return 0;
  }
  const unsigned n = std::min(count, pairs);
  for (unsigned i = 0; i < n; ++i) codes[i] = font->GetCharCode(i);
  count = n;
  return 0;
}
