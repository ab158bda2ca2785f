// The text unit's editor. Runs are laid out by the unit (ReCalcTextCodeBoundary); the editor
// decides only when: after each change outside a batch, once at the batch's end.
//
// Writing: a run's glyph transforms precede its "TextCode" as siblings; a run repeating the
// previous origin carries no position, since a reader takes the last written one; kernings
// cut the run's content only from version 1.2 on.
#include "engine/editing/CXPLTextEditor.h"

#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontDownloader.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/StringHelper.h"
#include "engine/xml/parser/CXPLTextDataWriter.h"
#include "engine/xml/writer/CXMLSAXStreamWriter.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr KTVF_VERSION kTxedV10 = 0x100;
constexpr KTVF_VERSION kTxedV12 = 0x102;
// Tolerance for deciding whether a value differs from its default or from the last one written. It
// is finer than the three decimals numbers are written with, so 0.0004 still counts as a
// difference although its text is 0.
constexpr double kTxedEpsilon = 0.0001;

bool TxedNearZero(double v) { return v > -kTxedEpsilon && v < kTxedEpsilon; }

// Folds any other angle to 0 instead of rounding it: 45, 360 and -90 all give 0.
DK_READ_DIRECT TxedDirection(int dir) { return dir == 90 || dir == 180 || dir == 270 ? dir : 0; }

// A number as the writer formats doubles: at most 3 decimals, trailing zeros dropped.
std::wstring TxedNumber(double v) {
  char buffer[64];
  // Infinity and NaN become 0 here, so the array text built from this never carries a word where a
  // number belongs.
  std::snprintf(buffer, sizeof buffer, "%.3f", std::isfinite(v) ? v : 0.0);
  std::string s(buffer);
  // Zeros are stripped only behind a decimal point, and the loop stops at the point itself. 12.5
  // goes "12.500", "12.5"; 10 goes "10.000", "10.", "10" and keeps its own zero.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A small negative value rounds to a signed zero: -0.0004 prints as "-0.000" and is cut to "-0".
  if (s == "-0") s = "0";
  return std::wstring(s.begin(), s.end());
}

// The text of a parsed array: a plain token as it stands, a list in brackets.
std::wstring TxedArrayText(const DK_ARRAY& array) {
  // Kind 0 is a single token and ends the recursion; a token without text gives an empty string.
  if (array.Kind() == 0) {
    const wchar_t* token = array;
    return token ? token : L"";
  }
  // Items are joined by one space and nested lists keep their own brackets, so a list of 1 and the
  // list 2, 3 gives "[1 [2 3]]".
  std::wstring out = L"[";
  for (int i = 0; i < array.Size(); ++i) {
    if (i > 0) out += L' ';
    out += TxedArrayText(array[i]);
  }
  return out + L"]";
}

// Null only when the array object could not be allocated; the caller reports that as out of
// memory.
std::unique_ptr<DK_ARRAY> TxedParsedArray(const std::wstring& text) {
  std::unique_ptr<DK_ARRAY> array(new (std::nothrow) DK_ARRAY());
  if (array) array->Parse(0, text.c_str());
  return array;
}

// Writes one complete attribute and stops at the first call that fails. The writer's own code is
// dropped and the site code returned in its place, so the caller learns which attribute failed
// rather than why.
template <typename V>
long TxedAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}

// The counterpart of TxedAttribute for an element holding only text. After a failure the element
// is left open, since the caller gives up the whole write.
long TxedTextElement(IEosXMLSAXWriter* writer, const wchar_t* name, const std::wstring& text,
                     long site) {
  long rc = writer->WriteStartElement(name);
  if (rc == 0) rc = CXPLGraphicUnitEditor::WriteText(writer, text.c_str(), text.size(), false);
  if (rc == 0) rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : site;
}

long TxedWriteTransform(IEosXMLSAXWriter* writer, const __XPL_CGTRANSFORM& t) {
  long rc = writer->WriteStartElement(L"CGTransform");
  if (rc != 0) return DKSiteCode(rc, XPLR_TXED_CGT_START);
  if ((rc = TxedAttribute(writer, L"CodePosition", t.m_nCodePosition, XPLR_TXED_CGT_CODEPOS)))
    return rc;
  // A count of 1 is left out because it is what a missing attribute stands for; XPLTextAsReadBack
  // fills in 1 under the same condition, so the two tests must change together.
  if (t.m_nCodeCount >= 2 &&
      (rc = TxedAttribute(writer, L"CodeCount", t.m_nCodeCount, XPLR_TXED_CGT_CODECOUNT)))
    return rc;
  if (t.m_nGlyphCount >= 2 &&
      (rc = TxedAttribute(writer, L"GlyphCount", t.m_nGlyphCount, XPLR_TXED_CGT_GLYPHCOUNT)))
    return rc;
  if (t.m_nGlyphCount >= 1 && t.m_pGlyphs &&
      (rc = TxedTextElement(writer, L"Glyphs", TxedArrayText(*t.m_pGlyphs),
                            XPLR_TXED_CGT_GLYPHS)))
    return rc;
  // One element per entry, in list order; null entries are passed over.
  for (const auto& entry : t.m_pGlyphList) {
    if (!entry) continue;
    if ((rc = TxedTextElement(writer, L"AdvancedPosition", TxedArrayText(*entry),
                              XPLR_TXED_CGT_ADVANCE)))
      return rc;
  }
  rc = writer->WriteEndElement(L"CGTransform");
  return rc == 0 ? 0 : DKSiteCode(rc, XPLR_TXED_CGT_END);
}

// The run's characters, cut by its kernings from 1.2 on.
long TxedWriteContent(IEosXMLSAXWriter* writer, const XPLTextRun& run, KTVF_VERSION version) {
  const std::wstring& text = run.text;
  if (version < kTxedV12 || run.kernings.empty())
    return DKSiteCode(CXPLGraphicUnitEditor::WriteText(writer, text.data(), text.size(), true),
                      XPLR_TXED_TC_TEXT);
  // Start of the characters not yet written. For "ABCDE" with kernings at 2 and 4 the output is
  // "AB", kerning, "CD", kerning, "E".
  size_t cut = 0;
  for (const XEK_TEXTKERNING& k : run.kernings) {
    // A kerning at or past the end of the text has no character to stand before. It ends the loop,
    // so the kernings after it in the list are left out too.
    if (k.position >= text.size()) break;
    // Keeps the cut from moving backwards. With kernings at 3 and then 1, the second is written at
    // 3 after an empty piece; without the max, at - cut would wrap round to a huge length.
    const size_t at = std::max<size_t>(k.position, cut);
    long rc = CXPLGraphicUnitEditor::WriteText(writer, text.data() + cut, at - cut, true);
    if (rc != 0) return DKSiteCode(rc, XPLR_TXED_TC_TEXTCUT);
    if (writer->WriteStartElement(L"Kerning") != 0 ||
        writer->WriteValue(static_cast<int>(k.value)) != 0 ||
        writer->WriteEndElement(L"Kerning") != 0)
      return XPLR_TXED_TC_KERNING;
    cut = at;
  }
  // Each cut lies before the end of the text, so a tail is missing only when the text itself is
  // empty.
  if (cut < text.size()) {
    long rc = CXPLGraphicUnitEditor::WriteText(writer, text.data() + cut, text.size() - cut, true);
    if (rc != 0) return DKSiteCode(rc, XPLR_TXED_TC_TEXTTAIL);
  }
  return 0;
}

// Whether a public transform fits a run of length characters; nothing it points to is read
// beyond what its counts promise once this holds.
bool TxedTransformFits(const XEK_TRANSFORM& t, size_t length) {
  // This test comes first because the next one subtracts the position from the length, which must
  // not wrap. In a run of 5 characters a transform at position 3 may cover at most 2.
  if (t.codePosition < 0 || static_cast<size_t>(t.codePosition) >= length) return false;
  if (t.codeCount < 1 || static_cast<size_t>(t.codeCount) > length - t.codePosition) return false;
  if (t.glyphCount < 1 || !t.glyphs) return false;
  // A count of 0 needs no positions array. With a higher count, each entry must name a glyph of
  // this same transform, counted from 0.
  if (t.positionCount < 0 || (t.positionCount > 0 && !t.positions)) return false;
  for (int k = 0; k < t.positionCount; ++k)
    if (t.positions[k].glyph < 0 || t.positions[k].glyph >= t.glyphCount) return false;
  return true;
}

// The glyph map a reader would build from the transforms, so that a run edited in memory
// draws and subsets as it will after a reload.
void TxedBuildGlyphTable(XPLTextRun& run) {
  run.glyphTable.clear();
  // An empty table marks the run as unmapped, and DownloadCharacters then asks for its characters
  // by code.
  if (run.clusters.empty() || run.text.empty()) return;
  // One element per character, so the table can be indexed by character position;
  // DownloadCharacters accepts a table only when its size equals that of the text.
  run.glyphTable.assign(run.text.size(), XPLTextRun::Element());
  for (const __XPL_CGTRANSFORM* c : run.clusters) {
    // The position is used unchecked. It relies on SetCGTransformByIndex having passed each
    // transform through TxedTransformFits against this same text.
    XPLTextRun::Element& e = run.glyphTable[c->m_nCodePosition];
    std::vector<__XPL_GLYPHINFO> glyphs;
    // The smaller of the declared count and the list's real length decides how many glyphs are
    // taken.
    if (c->m_pGlyphs && c->m_pGlyphs->Kind() == 1)
      for (int k = 0; k < c->m_pGlyphs->Size() && k < c->m_nGlyphCount; ++k) {
        const wchar_t* token = (*c->m_pGlyphs)[k];
        __XPL_GLYPHINFO g;
        g.index = token ? static_cast<uint32_t>(std::wcstoul(token, nullptr, 10)) : 0;
        glyphs.push_back(g);
      }
    // A cluster without a usable glyph list still gets one default glyph, so its first character
    // keeps an entry.
    if (glyphs.empty()) glyphs.emplace_back();
    for (const auto& entry : c->m_pGlyphList) {
      // An entry reads glyph, advance, x offset, y offset. Glyph and advance are required, missing
      // offsets count as 0, and the glyph is an index into this cluster's list, not a glyph of the
      // font.
      if (!entry || entry->Kind() != 1 || entry->Size() < 2) continue;
      const wchar_t* index = (*entry)[0];
      const long g = index ? std::wcstol(index, nullptr, 10) : -1;
      if (g < 0 || static_cast<size_t>(g) >= glyphs.size()) continue;
      auto value = [&](int i) {
        const wchar_t* token =
            i < entry->Size() ? static_cast<const wchar_t*>((*entry)[i]) : nullptr;
        return token ? static_cast<float>(std::wcstod(token, nullptr)) : 0.0f;
      };
      glyphs[g].advance = value(1);
      glyphs[g].xOffset = value(2);
      glyphs[g].yOffset = value(3);
    }
    // The count is taken before the vector is moved out on the next line, as a moved-from vector
    // no longer has it.
    e.count = static_cast<int>(glyphs.size());
    e.glyphs = std::move(glyphs);
    // The first character of a cluster holds all its glyphs and the others get a count of 0. A
    // cluster at position 2 covering 3 characters fills element 2 and zeroes 3 and 4, which
    // DownloadCharacters then skips.
    for (int i = 1; i < c->m_nCodeCount; ++i) run.glyphTable[c->m_nCodePosition + i].count = 0;
  }
}

}  // namespace

// The cast is unchecked, so the editor must be built on a text unit. QueryInterface allows for a
// missing target; the other methods use the result directly.
CXPLText* CXPLTextEditor::Text() const { return static_cast<CXPLText*>(GetTarget()); }

void* CXPLTextEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKText) return Text() ? static_cast<IXEKText*>(Text()) : nullptr;
  if (id == XEK_IID_IXEKTextEditor) return static_cast<IXEKTextEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

void CXPLTextEditor::Relayout() {
  if (m_bUpdating) return;
  Text()->ReCalcTextBoundary();
  OnBoundsChange();
}

// The batch is a flag and not a counter: the first EndUpdate closes it however often BeginUpdate
// was called. No OnChange is sent here, because each setter already reported its own change during
// the batch.
void CXPLTextEditor::EndUpdate() {
  m_bUpdating = false;
  Text()->ReCalcTextBoundary();
  OnBoundsChange();
}

long CXPLTextEditor::SetFont(IXEKFont* face) {
  CXPLFont* font = CXPLFont::FromInterface(face);
  if (!font) return DKR_INVALIDARG;
  CXPLText* text = Text();
  // Pointer and id are set together since Write refuses the text when either one is missing.
  text->m_pFont = font;
  text->m_nFont = font->GetID();
  // Without a resource the held font stays and its face record and widths are taken again.
  text->ReParseFont(nullptr);
  Relayout();
  OnChange();
  return 0;
}

// The size is not checked here; Write is what refuses one that is not above 0.
void CXPLTextEditor::SetFontSize(double size) {
  Text()->SetFontSize(size);
  Relayout();
  OnChange();
}

void CXPLTextEditor::SetStroke(bool stroke) {
  Text()->SetStroke(stroke);
  OnChange();
}

void CXPLTextEditor::SetFill(bool fill) {
  Text()->SetFill(fill);
  OnChange();
}

void CXPLTextEditor::SetReadDir(DK_READ_DIRECT dir) {
  // The layout is called directly and not through Relayout, so a direction takes effect inside an
  // open batch as well.
  Text()->SetReadDir(TxedDirection(dir));
  Text()->ReCalcTextBoundary();
  OnChange();
}

void CXPLTextEditor::SetCharDir(DK_CHAR_DIRECT dir) {
  // The unit normalises both directions and rebuilds the character rotation.
  Text()->SetCharDir(TxedDirection(dir));
  Text()->ReCalcTextBoundary();
  OnChange();
}

void CXPLTextEditor::SetHScale(double scale) {
  // The runs are not laid out again for a new scale, but the bounds notice goes out, inside a
  // batch too.
  Text()->SetHScale(scale);
  OnChange();
  OnBoundsChange();
}

long CXPLTextEditor::AddTextCode(const XEK_TEXTCODE& code) {
  return InsertTextCode(static_cast<unsigned>(Text()->m_runs.size()), code);
}

long CXPLTextEditor::InsertTextCode(unsigned index, const XEK_TEXTCODE& code) {
  std::unique_ptr<XPLTextRun> run(new (std::nothrow) XPLTextRun());
  if (!run) return DKR_OUTOFMEMORY;
  // The public record is converted into a fresh run, which the overload below then takes over.
  CXPLText::XEKTextCode2XPL(code, *run);
  return InsertTextCode(index, std::move(run));
}

long CXPLTextEditor::InsertTextCode(unsigned index, std::unique_ptr<XPLTextRun> run) {
  if (!run) return DKR_INVALIDARG;
  auto& runs = Text()->m_runs;
  // The raw pointer is kept because run is empty once it has been moved into the list, while the
  // new run still has to be measured.
  XPLTextRun* added = run.get();
  const size_t at = std::min<size_t>(index, runs.size());
  // Only the growth of the list can throw here, and then the list stays as it was. The run is
  // freed when the method returns.
  try {
    runs.insert(runs.begin() + at, std::move(run));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // Outside a batch just the added run is laid out; the others keep their layout. Inside one,
  // EndUpdate does it for all.
  if (!m_bUpdating) {
    Text()->ReCalcTextCodeBoundary(added);
    OnBoundsChange();
  }
  OnChange();
  return 0;
}

long CXPLTextEditor::SetTextCodeByIndex(unsigned index, const XEK_TEXTCODE& code) {
  XPLTextRun* run = Text()->GetTextCodeByIndex(static_cast<int>(index));
  if (!run) return DKR_INVALIDARG;
  // The run is overwritten in place, so its index and the pointers others hold to it stay valid.
  CXPLText::XEKTextCode2XPL(code, *run);
  if (!m_bUpdating) {
    Text()->ReCalcTextCodeBoundary(run);
    OnBoundsChange();
  }
  OnChange();
  return 0;
}

long CXPLTextEditor::SetCGTransformByIndex(unsigned index, const XEK_TRANSFORM* transforms,
                                           unsigned count) {
  CXPLText* text = Text();
  XPLTextRun* run = text->GetTextCodeByIndex(static_cast<int>(index));
  // A null list is accepted with a count of 0, which clears the run's transforms.
  if (!run || (count > 0 && !transforms)) return DKR_INVALIDARG;
  for (unsigned i = 0; i < count; ++i)
    if (!TxedTransformFits(transforms[i], run->text.size())) return DKR_INVALIDARG;

  // The new transforms are built apart from the unit, so running out of memory halfway returns
  // with the old ones still in place.
  std::vector<std::unique_ptr<__XPL_CGTRANSFORM>> made;
  for (unsigned i = 0; i < count; ++i) {
    const XEK_TRANSFORM& from = transforms[i];
    std::unique_ptr<__XPL_CGTRANSFORM> t(new (std::nothrow) __XPL_CGTRANSFORM());
    if (!t) return DKR_OUTOFMEMORY;
    t->m_nCodePosition = from.codePosition;
    t->m_nCodeCount = from.codeCount;
    t->m_nGlyphCount = from.glyphCount;
    // Glyph numbers are stored as parsed arrays, the form a reader produces and TxedArrayText
    // writes. Glyphs 12 and 15 become the text "[12 15 ]", which is then parsed.
    std::wstring glyphs = L"[";
    for (int k = 0; k < from.glyphCount; ++k) glyphs += std::to_wstring(from.glyphs[k]) + L" ";
    t->m_pGlyphs = TxedParsedArray(glyphs + L"]");
    if (!t->m_pGlyphs) return DKR_OUTOFMEMORY;
    for (int k = 0; k < from.positionCount; ++k) {
      const XEK_TRANSFORM::Position& p = from.positions[k];
      // The order is the one TxedBuildGlyphTable reads back: glyph 1 with advance 10.5 and no
      // offsets gives "[1 10.5 0 0]". Going through TxedNumber rounds to three decimals, so memory
      // holds what a file would.
      std::unique_ptr<DK_ARRAY> entry =
          TxedParsedArray(L"[" + std::to_wstring(p.glyph) + L" " + TxedNumber(p.advance) + L" " +
                          TxedNumber(p.xOffset) + L" " + TxedNumber(p.yOffset) + L"]");
      if (!entry) return DKR_OUTOFMEMORY;
      t->m_pGlyphList.push_back(std::move(entry));
    }
    made.push_back(std::move(t));
  }

  // The run's old transforms leave the unit's list; the new ones join it.
  auto& all = text->m_pTransforms;
  // The unit's list owns the transforms and a run only borrows pointers, so those to drop are
  // found by address. After the erase the run's pointers dangle until its clusters are cleared
  // below.
  const std::vector<const __XPL_CGTRANSFORM*> old = run->clusters;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const std::unique_ptr<__XPL_CGTRANSFORM>& t) {
                             return std::find(old.begin(), old.end(), t.get()) != old.end();
                           }),
            all.end());
  run->clusters.clear();
  for (auto& t : made) {
    // The address is taken before ownership moves to the unit; moving a unique_ptr leaves the
    // object where it is. The place in the unit's list does not affect writing, since Write
    // follows each run's clusters.
    run->clusters.push_back(t.get());
    all.push_back(std::move(t));
  }
  TxedBuildGlyphTable(*run);
  run->ends.clear();
  OnChange();
  return 0;
}

long CXPLTextEditor::RemoveTextCodeByIndex(unsigned index) {
  CXPLText* text = Text();
  auto& runs = text->m_runs;
  if (index >= runs.size()) return DKR_INVALIDARG;
  // This copy has to be made before the erase, which destroys the run and its cluster list with
  // it. The transforms go afterwards, so no run is left pointing at a freed one.
  const std::vector<const __XPL_CGTRANSFORM*> clusters = runs[index]->clusters;
  runs.erase(runs.begin() + index);
  auto& all = text->m_pTransforms;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const std::unique_ptr<__XPL_CGTRANSFORM>& t) {
                             return std::find(clusters.begin(), clusters.end(), t.get()) !=
                                    clusters.end();
                           }),
            all.end());
  // The remaining runs are not laid out again, but the unit's bounds may have shrunk. Removing the
  // last run is allowed here; Write then refuses the unit.
  if (!m_bUpdating) OnBoundsChange();
  OnChange();
  return 0;
}

long CXPLTextEditor::ReplaceChar(unsigned long oldCode, unsigned long newCode) {
  CXPLText* text = Text();
  auto& runs = text->m_runs;
  if (newCode == 0 || runs.empty()) return 0;
  bool replaced = false;
  for (const auto& run : runs) {
    bool here = false;
    // The comparison is unit by unit, so a character stored as a surrogate pair is not found by
    // its code. One unit replaces one, which keeps the text length and with it the positions held
    // by transforms and kernings.
    for (wchar_t& c : run->text)
      if (static_cast<unsigned long>(c) == oldCode) {
        c = static_cast<wchar_t>(newCode);
        here = true;
      }
    if (here) run->ends.clear();
    replaced = replaced || here;
  }
  if (!replaced) return 0;
  Relayout();
  OnChange();
  return 1;
}

void CXPLTextEditor::DownloadCharacters(CXPLFontDownloader* downloader) {
  CXPLText* text = Text();
  const long font = text->m_nFont;
  if (!downloader || !downloader->HasFont(font)) return;
  // Used for runs without a glyph map: one glyph of index 0 per character, which leads to
  // DownloadChar below. This works only while a default record has index 0.
  const __XPL_GLYPHINFO plain;
  for (const auto& run : text->m_runs) {
    const std::wstring& s = run->text;
    const bool mapped = run->glyphTable.size() == s.size() && !s.empty();
    for (size_t i = 0; i < s.size(); ++i) {
      const __XPL_GLYPHINFO* glyphs = &plain;
      size_t glyphCount = 1;
      if (mapped) {
        const XPLTextRun::Element& e = run->glyphTable[i];
        // Characters with no glyphs of their own, such as the later ones of a cluster, are covered
        // by the cluster's first character.
        if (e.count <= 0 || e.glyphs.empty()) continue;
        glyphs = e.glyphs.data();
        glyphCount = std::min<size_t>(e.glyphs.size(), static_cast<size_t>(e.count));
      }
      unsigned long code = static_cast<unsigned long>(s[i]);
      if (StringHelper::IsSurrogatePair(s[i])) {
        // A lead surrogate without a unit after it names no character.
        if (i + 1 >= s.size()) continue;
        // A pair is looked up as one character: D83D followed by DE00 gives 1F600, and the extra
        // step passes over the second unit. When the merge gives 0, the lead unit's own code is
        // used and the next unit is looked at by itself.
        if (const unsigned merged = StringHelper::MergeSurrogatePair(s[i], s[i + 1])) {
          code = merged;
          ++i;
        }
      }
      for (size_t g = 0; g < glyphCount; ++g) {
        // A mapped glyph is requested by its number; index 0 falls back to the character code.
        if (glyphs[g].index != 0)
          downloader->DownloadGlyph(font, glyphs[g].index);
        else
          downloader->DownloadChar(font, code);
      }
    }
  }
}

long CXPLTextEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                     const __XPLPAGEMOVEVAR& var) {
  CXPLText* text = Text();
  if (text->m_nFont > 0) text->m_nFont = param.GetNewID(text->m_nFont);
  const double ratio = param.m_dUnitRatio;
  // A size of 12 with a ratio of 2 becomes 6; a ratio of 0 or less leaves the size as it is.
  // SetFontSize lays out with the font still held from before, so the font is bound and the data
  // calculated again afterwards.
  SetFontSize(ratio > 0 ? text->GetFontSize() / ratio : text->GetFontSize());
  CXPLResource* resource = nullptr;
  // The resources come from the collection the unit now sits in. Without such a parent the
  // resource stays null and the held font is kept.
  if (auto* list = dynamic_cast<CXPLBaseUnitCollection*>(text->GetParent()))
    resource = list->GetResource();
  text->ReParseFont(resource);
  text->ReCalculateData();
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

long CXPLTextEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLText* text = Text();
  const auto& runs = text->m_runs;
  // Checked before anything is written, unlike the font and size below, whose refusal comes after
  // the common attributes are out.
  if (runs.empty()) return XPLR_TXED_NORUNS;
  long rc = WriteGraphicUnitAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_TXED_COMMON_ATTRS);
  if (!text->GetFont() || text->m_nFont == 0) return XPLR_TXED_NOFONT;
  if ((rc = TxedAttribute(writer, L"Font", text->m_nFont, XPLR_TXED_FONT))) return rc;
  // Written as a negated comparison so that a NaN size is refused as well.
  if (!(text->GetFontSize() > 0)) return XPLR_TXED_NOSIZE;
  if ((rc = TxedAttribute(writer, L"Size", text->GetFontSize(), XPLR_TXED_SIZE))) return rc;
  // Only departures from the default are written: Stroke when it is on, Fill when it is off.
  if (text->GetStroke() && (rc = TxedAttribute(writer, L"Stroke", true, XPLR_TXED_STROKE)))
    return rc;
  if (!text->GetFill() && (rc = TxedAttribute(writer, L"Fill", false, XPLR_TXED_FILL)))
    return rc;
  if (version > kTxedV10 && std::fabs(text->GetHScale() - 1) > kTxedEpsilon &&
      (rc = TxedAttribute(writer, L"HScale", text->GetHScale(), XPLR_TXED_HSCALE)))
    return rc;
  if (text->GetReadDir() != 0 &&
      (rc = TxedAttribute(writer, L"ReadDirection", static_cast<int>(text->GetReadDir()),
                          XPLR_TXED_READDIR)))
    return rc;
  if (text->GetCharDir() != 0 &&
      (rc = TxedAttribute(writer, L"CharDirection", static_cast<int>(text->GetCharDir()),
                          XPLR_TXED_CHARDIR)))
    return rc;
  // Child elements can start only once the last attribute of the open element is written, so this
  // call must stay below the attributes and above the runs.
  rc = WriteGraphicUnitElements(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_TXED_COMMON_ELEMS);

  // These hold the last values written, not those of the previous run. With x at 10, 10.00005 and
  // 10.00012 the second is left out and the third is written, because it is compared with 10;
  // small steps thus cannot add up unnoticed.
  double lastX = 0, lastY = 0;
  bool first = true;
  for (const auto& owned : runs) {
    const XPLTextRun& run = *owned;
    for (const __XPL_CGTRANSFORM* t : run.clusters)
      if (t && (rc = TxedWriteTransform(writer, *t))) return rc;
    if ((rc = writer->WriteStartElement(L"TextCode")) != 0)
      return DKSiteCode(rc, XPLR_TXED_TC_START);
    // The first run carries both coordinates even when they are 0, giving later runs something to
    // continue from.
    if (first) {
      if ((rc = TxedAttribute(writer, L"x", run.x, XPLR_TXED_TC_FIRSTX))) return rc;
      if ((rc = TxedAttribute(writer, L"y", run.y, XPLR_TXED_TC_FIRSTY))) return rc;
      lastX = run.x;
      lastY = run.y;
      first = false;
    } else {
      if (std::fabs(run.x - lastX) > kTxedEpsilon) {
        if ((rc = TxedAttribute(writer, L"x", run.x, XPLR_TXED_TC_X))) return rc;
        lastX = run.x;
      }
      if (std::fabs(run.y - lastY) > kTxedEpsilon) {
        if ((rc = TxedAttribute(writer, L"y", run.y, XPLR_TXED_TC_Y))) return rc;
        lastY = run.y;
      }
    }
    if (run.hasCharDistance && !TxedNearZero(run.charDistance) &&
        (rc = TxedAttribute(writer, L"CharDistance", run.charDistance, XPLR_TXED_TC_CHARDIST)))
      return rc;
    if (!TxedNearZero(run.charSpace) &&
        (rc = TxedAttribute(writer, L"CharSpace", run.charSpace, XPLR_TXED_TC_CHARSPACE)))
      return rc;
    if (!TxedNearZero(run.wordSpace) &&
        (rc = TxedAttribute(writer, L"WordSpace", run.wordSpace, XPLR_TXED_TC_WORDSPACE)))
      return rc;
    if (run.underLine && (rc = TxedAttribute(writer, L"UnderLine", true, XPLR_TXED_TC_UNDERLINE)))
      return rc;
    if (run.deleteLine &&
        (rc = TxedAttribute(writer, L"DeleteLine", true, XPLR_TXED_TC_DELETELINE)))
      return rc;
    if ((rc = TxedWriteContent(writer, run, version))) return rc;
    if ((rc = writer->WriteEndElement(L"TextCode")) != 0) return DKSiteCode(rc, XPLR_TXED_TC_END);
  }
  return 0;
}

namespace {

constexpr KTVF_SUBSET kTxedSubsetA = 1;
constexpr KTVF_VERSION kTxedV11 = 0x101;

// Characters the writer puts down as they stand and a read hands back unchanged: escaped ones
// (backslash, line ends, what XML cannot carry) come back as their escapes.
bool TxedPlainText(const wchar_t* text, size_t length) {
  // Surrogate units are refused too, so on a platform with 16-bit wchar_t any character above FFFF
  // sends the text to the round trip.
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c < 0x20 || c == L'\\' || (c >= 0xD800 && c < 0xE000) || c == 0xFFFE || c == 0xFFFF ||
        c > 0x10FFFF)
      return false;
  }
  return true;
}

// A number as the writer puts it down and the reader takes it back. A whole number under
// 2^20 is written as itself; anything else goes through the same text both would use.
template <typename T>
bool TxedAsRead(double value, T& out) {
  // The short way avoids formatting and parsing: 12 is stored directly, while 12.3456 becomes
  // "12.346" and is stored as that. The result is false when the reader's conversion fails.
  if (std::fabs(value) < 1048576.0 && value == std::nearbyint(value)) {
    out = static_cast<T>(value);
    return true;
  }
  const std::string text = CXMLSAXStreamWriter::FormatNumber(value, 3);
  const std::wstring wide(text.begin(), text.end());
  return CXPLTextDataWriter<T>().WriteData(&out, __DK_VARIANT::Text(wide.c_str())) == 0;
}

// An array as written (its text) and read back; null when that text is empty or the read
// would refuse it, which the round trip alone can answer for.
std::unique_ptr<DK_ARRAY> TxedArrayAsRead(const DK_ARRAY& array) {
  const std::wstring text = TxedArrayText(array);
  if (text.empty() || !TxedPlainText(text.data(), text.size())) return nullptr;
  // A plain new, unlike the nothrow ones above: the bad_alloc is caught in XPLTextAsReadBack and
  // reported through rc.
  std::unique_ptr<DK_ARRAY> read(new DK_ARRAY());
  return Str2Array(text.c_str(), *read) ? std::move(read) : nullptr;
}

// Tests where TxedDirection would correct: an odd angle is not folded to 0 here but leaves the
// answer to the round trip.
bool TxedPlainDirection(long dir) { return dir == 0 || dir == 90 || dir == 180 || dir == 270; }

}  // namespace

std::unique_ptr<CXPLText> XPLTextAsReadBack(const CXPLText& text, KTVF_SUBSET subset,
                                            KTVF_VERSION version, long& rc) {
  // A null result with rc still 0 asks the caller for the real round trip. The body repeats the
  // conditions of Write and TxedWriteContent one by one, so a change to what they write or leave
  // out must be made here as well.
  rc = 0;
  // What the writer refuses (the round trip then fails the copy) or what a later unit's
  // read could bind to is left to the round trip.
  if (text.m_pActions || text.m_pAnnotation || !text.m_pCustomObjects.empty()) return nullptr;
  if (text.GetID() <= 0 || text.GetID() > INT32_MAX) return nullptr;
  if (text.GetTextCodeCount() == 0 || !text.GetFont() || text.m_nFont <= 0 ||
      text.m_nFont > INT32_MAX || !(text.GetFontSize() > 0))
    return nullptr;
  if (!TxedPlainDirection(text.GetReadDir()) || !TxedPlainDirection(text.GetCharDir()))
    return nullptr;
  const CUnicodeString* name = text.m_pName.get();
  if (name && name->Length() > 0 && !TxedPlainText(name->GetBuffer(), name->Length()))
    return nullptr;
  try {
    std::unique_ptr<CXPLText> copy(new CXPLText());
    copy->m_nID = text.GetID();
    if (name && name->Length() > 0) copy->m_pName.reset(new CUnicodeString(*name));
    copy->m_bInvisible = text.GetInvisible();
    const double alpha = text.GetAlpha();
    // An alpha near 0 or clearly between 0 and 1 is taken over with its rounding. Others, such as
    // 1, 0.99995 or 1.5, count as not written, and the copy keeps its default.
    const bool alphaWritten = (alpha > -kTxedEpsilon && alpha < kTxedEpsilon) ||
                              (alpha > 0 && alpha < 1 && 1 - alpha > kTxedEpsilon);
    if (alphaWritten && !TxedAsRead(alpha, copy->m_fAlpha)) return nullptr;
    // Only the font's id is taken, as a read would have it; the font object is not bound here.
    copy->m_nFont = text.m_nFont;
    if (!TxedAsRead(text.GetFontSize(), copy->m_dSize)) return nullptr;
    copy->m_bStroke = text.GetStroke();
    copy->m_bFill = text.GetFill();
    if (version > kTxedV10 && std::fabs(text.GetHScale() - 1) > kTxedEpsilon &&
        !TxedAsRead(text.GetHScale(), copy->m_dHScale))
      return nullptr;
    copy->m_nReadDirection = text.GetReadDir();
    copy->m_nCharDirection = text.GetCharDir();

    // For this subset from 1.1 on, underlined or struck-out runs are not predicted; the check in
    // the loop returns null for them.
    const bool decorations = !(subset == kTxedSubsetA && version >= kTxedV11);
    double lastX = 0, lastY = 0;
    for (int index = 0; index < text.GetTextCodeCount(); ++index) {
      const XPLTextRun& run = *text.GetTextCodeByIndex(index);
      for (const __XPL_CGTRANSFORM* t : run.clusters) {
        if (!t) continue;
        std::unique_ptr<__XPL_CGTRANSFORM> cluster(new __XPL_CGTRANSFORM());
        cluster->m_nCodePosition = t->m_nCodePosition;
        cluster->m_nCodeCount = t->m_nCodeCount >= 2 ? t->m_nCodeCount : 1;
        cluster->m_nGlyphCount = t->m_nGlyphCount >= 2 ? t->m_nGlyphCount : 1;
        // An array that cannot be reproduced drops the whole copy, since a partly filled text
        // would differ from a real read.
        if (t->m_nGlyphCount >= 1 && t->m_pGlyphs &&
            !(cluster->m_pGlyphs = TxedArrayAsRead(*t->m_pGlyphs)))
          return nullptr;
        for (const auto& entry : t->m_pGlyphList) {
          if (!entry) continue;
          std::unique_ptr<DK_ARRAY> advance = TxedArrayAsRead(*entry);
          if (!advance) return nullptr;
          cluster->m_pGlyphList.push_back(std::move(advance));
        }
        copy->m_pTransforms.push_back(std::move(cluster));
      }
      std::unique_ptr<XPL_TEXTCODE> code(new XPL_TEXTCODE());
      // Counts the transforms of all runs so far, this one's included. With two on the first run
      // and one on the second, the values are 2 and 3, which is how a flat list can be divided
      // among the runs again.
      code->m_nClustersBefore = copy->m_pTransforms.size();
      // A run the writer gives no coordinate continues from the one read before it; the
      // writer compares with the last values it wrote.
      if (!copy->m_pTextCodes.empty()) {
        code->m_dX = copy->m_pTextCodes.back()->m_dX;
        code->m_dY = copy->m_pTextCodes.back()->m_dY;
      }
      // The comparison uses the source's unrounded values, as Write does, while the copy stores
      // the rounded ones.
      if (index == 0 || std::fabs(run.x - lastX) > kTxedEpsilon) {
        if (!TxedAsRead(run.x, code->m_dX)) return nullptr;
        code->m_bHasX = true;
        lastX = run.x;
      }
      if (index == 0 || std::fabs(run.y - lastY) > kTxedEpsilon) {
        if (!TxedAsRead(run.y, code->m_dY)) return nullptr;
        lastY = run.y;
      }
      if (run.hasCharDistance && !TxedNearZero(run.charDistance)) {
        code->m_pCharDistance.reset(new double(0));
        if (!TxedAsRead(run.charDistance, *code->m_pCharDistance)) return nullptr;
      }
      if (!TxedNearZero(run.charSpace) && !TxedAsRead(run.charSpace, code->m_dCharSpace))
        return nullptr;
      if (!TxedNearZero(run.wordSpace) && !TxedAsRead(run.wordSpace, code->m_dWordSpace))
        return nullptr;
      if ((run.underLine || run.deleteLine) && !decorations) return nullptr;
      code->m_bUnderLine = run.underLine;
      code->m_bDeleteLine = run.deleteLine;

      const std::wstring& chars = run.text;
      if (!TxedPlainText(chars.data(), chars.size())) return nullptr;
      // Adds the characters from one position up to another; an empty range adds nothing, so two
      // kernings at the same place stand side by side.
      auto piece = [&](size_t from, size_t to) {
        if (to <= from) return;
        std::unique_ptr<XPL_TEXTCODE::TextContent> content(new XPL_TEXTCODE::TextContent());
        content->m_strText = CUnicodeString(chars.substr(from, to - from).c_str());
        code->m_pContents.push_back(std::move(content));
      };
      if (version < kTxedV12 || run.kernings.empty()) {
        piece(0, chars.size());
      } else {
        // The same cutting as in TxedWriteContent, with pieces and kernings collected in reading
        // order instead of written.
        size_t cut = 0;
        for (const XEK_TEXTKERNING& k : run.kernings) {
          if (k.position >= chars.size()) break;
          const size_t at = std::max<size_t>(k.position, cut);
          piece(cut, at);
          std::unique_ptr<XPL_TEXTCODE::KerningContent> kerning(
              new XPL_TEXTCODE::KerningContent());
          kerning->m_nKerning = static_cast<int>(k.value);
          code->m_pContents.push_back(std::move(kerning));
          cut = at;
        }
        piece(cut, chars.size());
      }
      copy->m_pTextCodes.push_back(std::move(code));
    }
    return copy;
  } catch (const std::bad_alloc&) {
    rc = DKR_OUTOFMEMORY;
    return nullptr;
  }
}
