// Page sections: the ordered list and its XML. Number styles are written in the names of the
// format version: 1.2 renamed the Chinese numerals by case, so older versions get the old
// names for the same styles.
#include "engine/page/units/CXPLPageSections.h"

#include "engine/base/DKResult.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

// Versions compare as plain integers, with the major number in the high byte and the minor in the
// low one.
constexpr KTVF_VERSION kSectionsVersion12 = 0x102;

// Whichever of the calls fails, the caller gets the site code and the writer's own code is
// dropped.
long WriteSectionAttr(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& value,
               long site) {
  if (w->WriteStartAttribute(name) != 0 || w->WriteValue(value) != 0 ||
      w->WriteEndAttribute() != 0)
    return site;
  return 0;
}

long WriteSectionAttr(IEosXMLSAXWriter* w, const wchar_t* name, unsigned int value, long site) {
  if (w->WriteStartAttribute(name) != 0 || w->WriteValue(static_cast<long>(value)) != 0 ||
      w->WriteEndAttribute() != 0)
    return site;
  return 0;
}

/// The code of a failed "NumberStyle" write, by style and version.
long StyleSite(DK_PAGESECTION_NUMBERSTYLE_TYPE style, bool from12) {
  switch (style) {
    case 1:
    case 4: return from12 ? XPLR_SECTION_STYLE_SIMPLE : XPLR_SECTION_STYLE_SIMPLE_OLD;
    case 2:
    case 3: return from12 ? XPLR_SECTION_STYLE_TRADITIONAL : XPLR_SECTION_STYLE_TRADITIONAL_OLD;
    case 5: return XPLR_SECTION_STYLE_UPPERROMAN;
    case 6: return XPLR_SECTION_STYLE_LOWERROMAN;
    case 7: return XPLR_SECTION_STYLE_UPPERLETTER;
    // Reached only for style 8: any style outside 1 to 8 has an empty text, and WriteSection then
    // writes no attribute that could fail.
    default: return XPLR_SECTION_STYLE_LOWERLETTER;
  }
}

long WriteSection(IEosXMLSAXWriter* w, const __XPL_PAGESECTION& s, KTVF_VERSION version) {
  long rc = w->WriteStartElement(C5XML_DOC_PAGESECTION);
  if (rc != 0) return DKSiteCode(rc, XPLR_SECTION_START);
  // Sequence and page numbers count from 1. A new record has both sequence bounds at 0 and is
  // refused until they are set, while its first number already starts at 1.
  if (s.m_nFirstSeq < 1 || s.m_nLastSeq < 1 || s.m_nFirstNumber < 1) return XPLR_SECTION_RANGE;
  // The chain stops at the first failure, with rc holding the site code of the attribute that
  // failed.
  if ((rc = WriteSectionAttr(w, C5XML_DOC_SECTIONTITLE, s.m_strTitle, XPLR_SECTION_TITLE)) != 0 ||
      (rc = WriteSectionAttr(w, C5XML_DOC_PAGESEQBEGIN, s.m_nFirstSeq, XPLR_SECTION_SEQBEGIN)) != 0 ||
      (rc = WriteSectionAttr(w, C5XML_DOC_PAGESEQEND, s.m_nLastSeq, XPLR_SECTION_SEQEND)) != 0)
    return rc;
  // 1 is the record's default, so it is left out and only another starting number is written.
  if (s.m_nFirstNumber != 1 &&
      (rc = WriteSectionAttr(w, C5XML_DOC_PAGENUMBEGIN, s.m_nFirstNumber, XPLR_SECTION_NUMBEGIN)) != 0)
    return rc;
  const wchar_t* style = XPLNumberStyleText(s.m_nNumberStyle, version);
  if (*style && (rc = WriteSectionAttr(w, C5XML_DOC_NUMBERSTYLE, CUnicodeString(style),
                                StyleSite(s.m_nNumberStyle, version >= kSectionsVersion12))) != 0)
    return rc;
  if (!s.m_strPrefix.IsEmpty() &&
      (rc = WriteSectionAttr(w, C5XML_DOC_PREFIX, s.m_strPrefix, XPLR_SECTION_PREFIX)) != 0)
    return rc;
  if (!s.m_strSuffix.IsEmpty() &&
      (rc = WriteSectionAttr(w, C5XML_DOC_SUFFIX, s.m_strSuffix, XPLR_SECTION_SUFFIX)) != 0)
    return rc;
  rc = w->WriteEndElement(C5XML_DOC_PAGESECTION);
  return rc != 0 ? DKSiteCode(rc, XPLR_SECTION_END) : 0;
}

}  // namespace

// Gives string literals, never null, so callers may test the first character and need not free
// anything. Style 2 is "TraditionalChineseNumeral" at 0x101 and "UppercaseChineseNumeral" at
// 0x102. Styles 1 and 4 share a text, as do 2 and 3, so the written form no longer tells them
// apart.
const wchar_t* XPLNumberStyleText(DK_PAGESECTION_NUMBERSTYLE_TYPE style, KTVF_VERSION version) {
  const bool from12 = version >= kSectionsVersion12;
  switch (style) {
    case 1: return from12 ? L"LowercaseChineseNumeral" : L"SimpleChineseNumeral";
    case 2:
    case 3: return from12 ? L"UppercaseChineseNumeral" : L"TraditionalChineseNumeral";
    case 4: return from12 ? L"LowercaseChineseNumeral" : L"SimpleChineseNumeral";
    case 5: return L"UppercaseRomanNumeral";
    case 6: return L"LowercaseRomanNumeral";
    case 7: return L"UppercaseLetter";
    case 8: return L"LowercaseLetter";
    default: return L"";
  }
}

unsigned int CXPLPageSections::GetPageSectionCount() const {
  return static_cast<unsigned int>(m_pSections.size());
}

__XPL_PAGESECTION* CXPLPageSections::GetPageSection(unsigned int i) {
  // Points into the vector, so inserting, removing or moving a section can leave the pointer
  // invalid.
  return i < GetPageSectionCount() ? &m_pSections[i] : nullptr;
}

long CXPLPageSections::InsertPageSection(unsigned int index, const __XPL_PAGESECTION& section) {
  // Clamping keeps the insert position valid: with 3 sections, index 9 becomes 3 and the copy goes
  // last.
  if (index > m_pSections.size()) index = static_cast<unsigned int>(m_pSections.size());
  m_pSections.insert(m_pSections.begin() + index, section);
  return 0;
}

long CXPLPageSections::RemovePageSectionByIndex(unsigned int i) {
  if (i >= GetPageSectionCount()) return DKR_INVALIDARG;
  m_pSections.erase(m_pSections.begin() + i);
  return 0;
}

long CXPLPageSections::MovePageSection(unsigned int from, unsigned int to) {
  // An empty list is passed as null. A result of 1 is turned into XPLR_SECTIONS_NOLIST and other
  // results pass through unchanged.
  const long rc = MoveVectorItem(m_pSections.empty() ? nullptr : &m_pSections, from, to);
  return rc == 1 ? XPLR_SECTIONS_NOLIST : rc;
}

long CXPLPageSections::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                             KTVF_VERSION version) const {
  if (!writer) return DKR_INVALIDARG;
  // Having nothing to write is reported as a nonzero code, not as success, so a caller that treats
  // nonzero as failure must test the same conditions first, as CXPLPages::Write does.
  if (subset == 1 || version <= 0x100) return XPLR_SECTIONS_NOTWRITTEN;
  if (GetPageSectionCount() == 0) return XPLR_SECTIONS_EMPTY;
  // Stops at the first section that fails; those before it have already gone to the writer.
  for (const __XPL_PAGESECTION& section : m_pSections) {
    const long rc = WriteSection(writer, section, version);
    if (rc != 0) return rc;
  }
  return 0;
}
