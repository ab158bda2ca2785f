// Display pieces over the pages disp_fixtures.py writes: what the builders make of a page's
// flow items, element counts and positions, layout atoms of groups, markers and a paragraph's
// whole list, the HTML of each kind (sounds and films with the files they hand the export
// caller), every output checked by xmllint inside a skeleton document, and pictures drawn on
// the cairo device.
#include "engine/structure/CXPLDispPiece.h"

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLFragment.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureResult.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Package() {
  // The script runs once per process; the folder object is never deleted, so the package stays
  // there for the document opened from it.
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/structure/disp_fixtures.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  return *dir / "disp.ktvf";
}

CXPLDocument* Doc() {
  // One document is shared by all the tests and never closed. The engine must be running before
  // the file is created, hence the start as the first step; tests should therefore not count on a
  // page nobody has touched yet.
  static CXPLDocument* doc = [] {
    text_test::StartEngine();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    const std::string path = Package();
    EXPECT_EQ(0, file->Open(std::wstring(path.begin(), path.end()).c_str(), 0));
    IXEKDoc* opened = nullptr;
    EXPECT_EQ(0, file->OpenDoc(opened, 0));
    return static_cast<CXPLDocument*>(opened);
  }();
  return doc;
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  // Each wchar_t is taken as one whole code point, without joining surrogate pairs. A lone 0xD800
  // is not refused but written as ED A0 80, so that xmllint complains if the HTML writer lets it
  // through.
  for (wchar_t wc : text) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Past U+10FFFF too, so that such a value reaches the checker as the bytes it is.
      out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      // For 0x110000 the four bytes are F4 90 80 80, just past F4 8F BF BF, the last valid
      // sequence.
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

/// xmllint's verdict on the HTML inside a skeleton document (empty when well-formed).
std::string XmlLint(const std::wstring& html) {
  qx::test::TempDir dir;
  const std::string path = dir / "piece.xhtml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before xmllint reads it.
  std::ofstream(path, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><body>" << Utf8(html)
      << "</body></html>\n";
  std::string out;
  // xmllint reports on stderr; joined to stdout, its message becomes the text a failed check
  // prints.
  const int rc = qx::test::RunCommand("xmllint --noout " + path + " 2>&1", &out);
  // A failure without any output still gives a text, because an empty string means well-formed to
  // the callers.
  return rc == 0 ? std::string() : out.empty() ? "xmllint failed" : out;
}

/// An export caller: a mask, a class name for every text piece, an href for every file
/// ("<href><id>-<unit>.<extension>"); it keeps what it is handed and counts the strings it
/// hands out and gets back.
class Helper : public IXEKHTMLHelper {
 public:
  struct Stored {
    long id, unit, page;
    std::wstring ext;
    std::string bytes;
  };
  uint32_t mask = 0;
  std::wstring className;  // empty: none
  // The ampersand and the quote are there to need escaping: in an attribute they must come out as
  // a&amp;b&quot;/.
  std::wstring href = L"a&b\"/";
  std::vector<Stored> stored;
  // Tests compare these two at the end: equal counts mean each string handed out was given back.
  int handedOut = 0;
  int freed = 0;

  uint32_t GetTextAttrMask() override { return mask; }
  double GetImageZoom() override { return 2.0; }
  wchar_t* GetFileHref(long id, long unit, long page, __DKFILEINFO* data) override {
    // The name and the bytes are copied into the record, so tests can read them after the call;
    // null data is recorded as empty bytes.
    stored.push_back({id, unit, page, data->name,
                      std::string(reinterpret_cast<const char*>(data->data),
                                  data->data ? static_cast<size_t>(data->length) : 0)});
    return Copy(href + std::to_wstring(id) + L"-" + std::to_wstring(unit) + L"." + data->name);
  }
  wchar_t* GetTextClassName(const __XEK_DPPIECETEXTATTR*) override {
    // A null answer is not counted as handed out, so giving it back through FreeString would upset
    // the balance, as that counts each call, null or not.
    return className.empty() ? nullptr : Copy(className);
  }
  void FreeString(wchar_t* text) override {
    ++freed;
    delete[] text;
  }

 private:
  wchar_t* Copy(const std::wstring& text) {
    ++handedOut;
    auto* copy = new wchar_t[text.size() + 1];
    wcscpy(copy, text.c_str());
    return copy;
  }
};

class DispPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test's body from running, so the tests need not check the
    // document again.
    ASSERT_NE(nullptr, Doc());
    // Each test gets its own provider, while the document behind it is shared.
    pages_ = std::make_unique<CXPLPageProvider>(Doc());
  }
  /// The page through the provider, adopted as the document's drawing adopts it (the
  /// provider hands out the cache's page as parsed, without its number and resources).
  CXPLPage* Page(long id) {
    auto* page = dynamic_cast<CXPLPage*>(pages_->GetPageByID(id));
    // Only a page still at parse level 0 is adopted, so asking for the same page again returns it
    // as it is. A page without resources of its own gets the document's collection.
    if (page && page->GetParseLevel() == 0) {
      const unsigned n = Doc()->GetPageNumByID(id);
      CXPLResource* resource = Doc()->GetPageResources(n);
      page->Adopt(Doc(), n, resource ? resource : Doc()->GetResourceCollection());
    }
    return page;
  }
  /// The page's block's flow items, built into pieces_.
  void Build(long id, bool delimiter, bool parenthesised, XPLGRefPosList* positions = nullptr) {
    CXPLPage* page = Page(id);
    ASSERT_NE(nullptr, page);
    page->GetContent();
    // The fixture numbers its blocks 900 plus the page id, so page 1 has block 901.
    CXPLPageBlock* block = page->GetPageBlock(900 + id);
    ASSERT_NE(nullptr, block);
    std::vector<CXPLBaseUnit*> items;
    block->GetFlowRefItemList(items, false);
    // The styles run parallel to the items, one for each, here all null.
    std::vector<const CXPLPieceStyle*> styles(items.size(), nullptr);
    CXPLDispPiece::GetDispPiecesFromFlowRefItemList(items, styles, id, delimiter, parenthesised,
                                                    pieces_, positions);
  }
  static std::wstring Texts(const XPLDispPieceOwners& pieces) {
    return Texts(XPLLendDispPieces(pieces));
  }
  // Joins the pieces into one line to compare: a text as it is, anything else as # and its type
  // number, with | between. A text, a picture and a text read Hello|#4|world; a new line is #1 and
  // a page break #2.
  static std::wstring Texts(const XPLDispPieceList& pieces) {
    std::wstring out;
    for (const CXPLDispPiece* p : pieces) {
      if (!out.empty()) out += L'|';
      if (p->GetType() == XPL_DISPPIECE_TEXT)
        out += static_cast<const CXPLDispTextPiece*>(p)->GetText().GetBuffer();
      else
        out += L"#" + std::to_wstring(p->GetType());
    }
    return out;
  }
  static unsigned Elements(const XPLDispPieceOwners& pieces) {
    unsigned n = 0;
    for (const auto& p : pieces) n += p->GetElementCount();
    return n;
  }
  std::wstring Html(const XPLDispPieceOwners& pieces, IXEKHTMLHelper* helper) {
    CUnicodeString out;
    CXPLDispPiece::GetArrayInnerHTML(*pages_, XPLLendDispPieces(pieces), out, helper);
    return out.IsEmpty() ? std::wstring() : std::wstring(out.GetBuffer());
  }
  static std::unique_ptr<CXPLDispTextPiece> Text(
      const wchar_t* text, XEK_PIECE_TYPE type = 0,
      XPL_DISPPIECE_SUB_TYPE sub = XPL_DISPPIECE_SUB_PLAIN) {
    auto piece = std::make_unique<CXPLDispTextPiece>(CUnicodeString(text), false, sub);
    // The second and fourth values are the wrap and the alignment, as the picture cases below pass
    // them. Since the wrap and the text attributes are fixed here, two pieces from this helper
    // with the same type and sub type count as alike and can share a span.
    piece->SetPieceAttrs(type, 1, 1000, 0);
    piece->SetTextAttrs(2, 0, 20, 1.0f);
    return piece;
  }
  /// A list owning the pieces given (an initializer list cannot hand unique_ptrs over).
  template <class... Pieces>
  static XPLDispPieceOwners Owners(std::unique_ptr<Pieces>... pieces) {
    // The fold over the comma pushes the pieces from left to right, so the list keeps the order of
    // the arguments.
    XPLDispPieceOwners out;
    (out.push_back(std::move(pieces)), ...);
    return out;
  }

  std::unique_ptr<CXPLPageProvider> pages_;
  XPLDispPieceOwners pieces_;
};

TEST_F(DispPieces, FlowItemsBecomeRunsAndPictures) {
  struct Case {
    const char* name;
    long page;
    bool delimiter;
    bool parenthesised;
    const wchar_t* pieces;
    unsigned elements;
  };
  // The picture counts as one element: 5 for Hello, 1 and 5 for world make 11. With delimiters,
  // page 3 gives 4 elements for the opening parenthesis, ab and the space, and 3 for cd and the
  // closing one, 7 in all; raw text has no space and gives 6.
  const Case kCases[] = {
      {"text, picture, text: three runs in item order", 1, true, false, L"Hello|#4|world", 11},
      {"the same from raw text", 1, false, false, L"Hello|#4|world", 11},
      {"parenthesised run: two more elements (and a space at the row end)", 3, true, true,
       L"(ab |cd)", 7},
      {"raw parenthesised run", 3, false, true, L"(ab|cd)", 6},
      {"a text of only a line break makes no piece", 2, false, false, L"after", 5},
      {"with delimiters it goes with the next unit", 2, true, false, L"after", 5},
      {"a block that flows as one is a picture", 4, true, false, L"#4", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Emptied before each case, so that the texts and counts are those of this page alone.
    pieces_.clear();
    XPLGRefPosList positions;
    Build(c.page, c.delimiter, c.parenthesised, &positions);
    EXPECT_EQ(std::wstring(c.pieces), Texts(pieces_));
    EXPECT_EQ(c.elements, Elements(pieces_));
    // One position per element (a removed line break has none), but a block picture has
    // none.
    EXPECT_EQ(c.page == 4 ? 0u : c.elements, positions.size());
  }
}

TEST_F(DispPieces, PositionsNameTheReferenceAndCharacterOfEachElement) {
  XPLGRefPosList positions;
  Build(3, false, true, &positions);
  // Raw text has no space at the row end, so the six elements are the four letters and the two
  // parentheses. The loop below relies on this size to index refs and chars.
  ASSERT_EQ(6u, positions.size());
  const long refs[] = {1201, 1201, 1201, 1202, 1202, 1202};
  const int chars[] = {0, 0, 1, 0, 1, 1};  // the parentheses repeat their neighbours
  for (size_t i = 0; i < positions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(refs[i], positions[i].refID);
    EXPECT_EQ(chars[i], positions[i].charIndex);
  }
}

TEST_F(DispPieces, TextPiecesTakeTheirUnitsFontAndPageSize) {
  Build(1, true, false);
  ASSERT_EQ(3u, pieces_.size());
  // The casts rest on the order known from the fixture: text, picture, text.
  auto* hello = static_cast<CXPLDispTextPiece*>(pieces_[0].get());
  EXPECT_EQ(1, hello->GetPageID());
  EXPECT_EQ(2, hello->GetFontID());
  EXPECT_DOUBLE_EQ(20.0, hello->GetFontSize());
  auto* square = static_cast<CXPLDispImagePiece*>(pieces_[1].get());
  // A picture keeps two ids: 1002 is the place where it stands on the page, 70 the unit drawn
  // there.
  EXPECT_EQ(1002, square->GetGRefID());
  EXPECT_EQ(70, square->GetUnitRefID());
  CXPLFont* font = nullptr;
  CXPLDrawParam* drawParam = nullptr;
  EXPECT_TRUE(hello->GetTextInfo(pages_.get(), font, drawParam));
  EXPECT_NE(nullptr, font);
}

TEST_F(DispPieces, PictureTextIsTheTextOfItsContent) {
  Build(4, true, false);
  ASSERT_EQ(1u, pieces_.size());
  EXPECT_EQ(std::wstring(L"inside"),
            static_cast<CXPLDispImagePiece*>(pieces_[0].get())->GetText(pages_.get()).GetBuffer());
  CXPLPage* page = Page(6);
  ASSERT_NE(nullptr, page);
  page->GetContent();
  // Made straight from the reference instead of through Build, so the text must be found through
  // the content that the reference points to.
  CXPLDispImagePiece composite(6, page->GetGraphicRefByID(1501));
  EXPECT_EQ(std::wstring(L"deep"), composite.GetText(pages_.get()).GetBuffer());
}

TEST_F(DispPieces, GroupsHandTheLayoutOneAtomPerContentPiece) {
  XPLDispAtomContext context;
  context.pages = pages_.get();
  context.defaultFace = L"DejaVu Sans";
  Build(1, true, false);  // text, picture, text
  // Ownership moves to the group built below. The emptied slot is erased at once, as a null left
  // in pieces_ would be met by whatever walks the list next.
  std::unique_ptr<CXPLDispPiece> picture = std::move(pieces_[1]);
  pieces_.erase(pieces_.begin() + 1);
  CXPLDispCombLinesPiece lines(
      Owners(Text(L"a"), std::move(picture), std::make_unique<CXPLDispPageBreak>(), Text(L"")), 3);
  const __MP_COMBINELINESGROUP* record = lines.GetMPCombineLinesPiece(context);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(2, record->nCount);  // the page break and the empty text give none
  EXPECT_EQ(3, record->nLineCount);
  ASSERT_NE(nullptr, record->pItems);
  // Kind 0 is the text and 4 the picture, in the order the group holds them; the pieces without an
  // atom leave no gap in the array.
  EXPECT_EQ(0, record->pItems[0].nKind);
  EXPECT_EQ(4, record->pItems[1].nKind);
  EXPECT_EQ(2u, lines.GetElementCount());  // "a" and the picture

  CXPLDispHorInVerPiece empty(Owners(std::make_unique<CXPLDispPageBreak>()), true);
  // A group without any content still answers a record, but one with a count of 0 and null items.
  const __MP_HORINVERGROUP* none = empty.GetMPHorInVerPiece(context);
  EXPECT_EQ(nullptr, none->pItems);
  EXPECT_EQ(0, none->nCount);

  CXPLDispRubyPiece ruby(Owners(Text(L"AB")), Owners(Text(L"ab"), Text(L"c")), 7, 1);
  const __MP_RUBYGROUP* rubyRecord = ruby.GetMPRubyPiece(context);
  // The record counts pieces, not characters: one base piece, and two guide pieces although they
  // hold three letters. Elements count characters, so AB, ab and c make 5.
  EXPECT_EQ(1, rubyRecord->nBaseCount);
  EXPECT_EQ(2, rubyRecord->nRubyCount);
  EXPECT_EQ(0, rubyRecord->nAlign);  // outside 1..4
  EXPECT_EQ(1, rubyRecord->nPosition);
  EXPECT_EQ(5u, ruby.GetElementCount());

  __MP_BASICATOM atom;
  std::unique_ptr<CXPLDispTextPiece> blank = Text(L"");
  // A text without characters refuses both forms: no atom for the layout, no HTML, and the output
  // string stays empty.
  EXPECT_FALSE(blank->GetMPBasicAtom(context, atom));
  CUnicodeString html;
  EXPECT_FALSE(blank->GetHTML(*pages_, html, nullptr, nullptr));
  EXPECT_TRUE(html.IsEmpty());
}

TEST_F(DispPieces, TextAtomSizesAreInPixelsAtTheOutputScale) {
  XPLDispAtomContext context;
  context.pages = pages_.get();
  context.resolution = 144;
  context.scale = 2;
  Build(1, true, false);
  __MP_BASICATOM atom;
  ASSERT_TRUE(pieces_[0]->GetMPBasicAtom(context, atom));
  EXPECT_EQ(2, atom.font.nFontType);  // the page's own font, as the document asks by default
  // 20 points at 72 to the inch are 40 pixels at 144 dpi, and the scale of 2 makes them 80.
  EXPECT_DOUBLE_EQ(20.0 / 72 * 144 * 2, atom.font.dFontSize);
  EXPECT_EQ(std::wstring(L"Hello"), atom.pszText);
}

TEST_F(DispPieces, RubyGroupsGiveOneRubyPiecePerRubyOnThePage) {
  CXPLPage* page = Page(5);
  ASSERT_NE(nullptr, page);
  CXPLRubyGroup group;
  // Each pair is the reference of the base and that of its guide text. 9999 is not on the page, so
  // the third ruby yields nothing and the group answers 2 pieces for 3 rubies.
  const long bases[][2] = {{1401, 1402}, {1403, 1404}, {9999, 1402}};  // the last: base missing
  for (const auto& ids : bases) {
    auto ruby = std::make_unique<XPL_RUBY>();
    ruby->m_base.m_pRefs.push_back(std::make_unique<XPL_PIECEREFOBJ>());
    ruby->m_base.m_pRefs.back()->m_refIDs = {ids[0]};
    ruby->m_guideText.m_pRefs.push_back(std::make_unique<XPL_PIECEREFOBJ>());
    ruby->m_guideText.m_pRefs.back()->m_refIDs = {ids[1]};
    group.m_pRubies.push_back(std::move(ruby));
  }
  EXPECT_EQ(2u, group.GetAllDispPieces(pieces_, 5, page, true));
  ASSERT_EQ(2u, pieces_.size());
  EXPECT_EQ(XPL_DISPPIECE_RUBY, pieces_[0]->GetType());
  EXPECT_EQ(XPL_DISPPIECE_RUBY, pieces_[1]->GetType());
  EXPECT_EQ(4u, pieces_[1]->GetElementCount());  // "CD" and "cd"
  EXPECT_EQ(2u, group.GetDispPieceCount());

  // Element positions within the group run over bases and guide texts in order.
  unsigned index = 0;
  // The first ruby takes elements 0 to 3, CD takes 4 and 5, and cd takes 6 and 7, so character 1
  // of reference 1404 is element 7.
  EXPECT_TRUE(group.GetElemIndexFromGRefPos(page, true, {1404, 0, 1}, index));
  EXPECT_EQ(7u, index);
  __DK_GREFELEMPOS pos;
  // An index past the end is not refused; it is answered with a place in the last guide text.
  EXPECT_TRUE(group.GetGRefPosFromElemIndex(page, true, 99, pos));
  EXPECT_EQ(1404, pos.refID);
  // Reference 1001 belongs to none of the group's rubies, so there is no index for it.
  EXPECT_FALSE(group.GetElemIndexFromGRefPos(page, true, {1001, 0, 0}, index));
}

TEST_F(DispPieces, HtmlOfEachKindIsWellFormed) {
  Helper helper;
  helper.mask = XEK_TEXTATTR_FONT;
  // Builds the square of page 1 with a chosen wrap and alignment: wrap 1 makes it stand alone as a
  // block, 0 wraps text around it.
  auto picture = [&](XEK_PIECEWRAP_TYPE wrap, XEK_PIECEALIGN_TYPE align) {
    CXPLPage* page = Page(1);
    page->GetContent();
    auto piece = std::make_unique<CXPLDispImagePiece>(1, page->GetGraphicRefByID(1002));
    piece->SetPieceAttrs(0, wrap, 1000, align);
    return piece;
  };
  struct Case {
    const char* name;
    XPLDispPieceOwners pieces;
    IXEKHTMLHelper* helper;
    const wchar_t* html;  // null: only checked for well-formedness
  };
  // The characters XML forbids must be dropped, leaving a, the quote, b, c and d. 0x110000 fits
  // because wchar_t has 32 bits here, and the final 0 ends the string.
  const wchar_t kNasty[] = {L'a', L'"', 0xFFFE, L'b', 0xD800, L'c', 0xFFFF, 0x110000, 0x01,
                            L'd', 0};
  // The line break case shows CR LF counted once: a, CR LF, b, CR, c gives two breaks, not three.
  // Spaces come out as &#160;. A ruby alignment of 9 falls back to auto while 2 means right, and
  // without guide text the rp and rt parts are left out altogether. The page break is a separate
  // span, not part of the new line's.
  Case cases[] = {
      {"two texts alike share one span", Owners(Text(L"ab"), Text(L"cd")), &helper,
       L"<span>abcd</span>"},
      {"CR LF is one break, a lone CR one too", Owners(Text(L"a\r\nb\rc")), nullptr,
       L"<span>a<br/>b<br/>c</span>"},
      {"superscript with a less-than sign", Owners(Text(L"x<2 & y>1", 14)), nullptr,
       L"<span><sup>x&lt;2&#160;&amp;&#160;y&gt;1</sup></span>"},
      {"quote, U+FFFE, lone surrogate and other forbidden characters", Owners(Text(kNasty)),
       nullptr, L"<span>a&quot;bcd</span>"},
      {"a centred lone picture", Owners(picture(1, 2)), nullptr,
       L"<span><span style=\"display:block;text-align:center\"><img id=\"image1002\"></img>"
       L"</span></span>"},
      {"a lone picture aligned left", Owners(picture(1, 0)), nullptr,
       L"<span><span style=\"display:block\"><img id=\"image1002\"></img></span></span>"},
      {"a picture wrapped around, with its href", Owners(picture(0, 1)), &helper, nullptr},
      {"ruby align outside 0 to 4",
       Owners(std::make_unique<CXPLDispRubyPiece>(Owners(Text(L"AB")), Owners(Text(L"ab")), 9, 1)),
       nullptr,
       L"<span><span><ruby style=\"ruby-align:auto;ruby-position:above;\"><rb><span>AB</span>"
       L"</rb><rp>(</rp><rt><span>ab</span></rt><rp>)</rp></ruby></span></span>"},
      {"ruby without guide text",
       Owners(std::make_unique<CXPLDispRubyPiece>(Owners(Text(L"AB")), Owners(), 2, 0)), nullptr,
       L"<span><span><ruby style=\"ruby-align:right;ruby-position:above;\"><rb><span>AB</span>"
       L"</rb></ruby></span></span>"},
      {"a new line and a page break",
       Owners(std::make_unique<CXPLDispNewLine>(true), std::make_unique<CXPLDispPageBreak>()),
       nullptr,
       L"<span><br/></span><span><span style=\"page-break-after: always;\"></span></span>"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring html = Html(c.pieces, c.helper);
    if (c.html) {
      EXPECT_EQ(std::wstring(c.html), html);
    }
    // Compared with an empty text rather than tested for truth, so that a failure shows xmllint's
    // own message next to the HTML.
    EXPECT_EQ("", XmlLint(html)) << Utf8(html);
  }
  EXPECT_EQ(helper.handedOut, helper.freed);
}

TEST_F(DispPieces, SoundsAndFilmsAreWrittenWithTheirOwnFiles) {
  Build(7, true, false);
  // Sounds and films are all picture pieces to the builder; only their HTML tells them apart.
  ASSERT_EQ(std::wstring(L"#4|#4|#4|#4"), Texts(pieces_));
  // The film's bytes begin with zeros, so the length 12 is given: 4 bytes and the 8 of ftypmp42.
  // The literal is split because the f would otherwise be read as part of the hex escape before
  // it.
  const std::string kPng = "\x89PNG", kMp3 = "ID3", kMp4("\0\0\0\x18" "ftypmp42", 12);
  struct File {
    long id, unit;
    const wchar_t* ext;
    // A reference to one of the three strings above, which outlive the table.
    const std::string& starts;
  };
  struct Case {
    const char* name;
    const wchar_t* html;
    std::vector<File> stored;
  };
  // A face or poster is handed over under the place's id and the unit's, as 1601 and 91; the media
  // file under the unit's id twice, as 91 and 91. The helper's href then gives 1601-91.png and
  // 91-91.mp3. The missing film hands over nothing and so has neither src nor dynsrc. The last
  // sound has an empty extension, which leaves its href ending in a dot.
  const Case kCases[] = {
      {"a sound: its face as the picture, its file as the media",
       L"<span><span style=\"display:block\"><img id=\"image1601\" "
       L"style=\"width:3.0mm;height:2.0mm;\" "
       L"src=\"a&amp;b&quot;/1601-91.png\" dynsrc=\"a&amp;b&quot;/91-91.mp3\" "
       L"start=\"mouseover\" loop=\"1\"></img></span></span>",
       {{1601, 91, L"png", kPng}, {91, 91, L"mp3", kMp3}}},
      {"a film: its poster as the picture, its file as the media",
       L"<span><span style=\"display:block\"><img id=\"image1602\" "
       L"style=\"width:40.0mm;height:30.0mm;\" "
       L"src=\"a&amp;b&quot;/1602-92.png\" dynsrc=\"a&amp;b&quot;/92-92.mp4\" "
       L"start=\"mouseover\" loop=\"1\"></img></span></span>",
       {{1602, 92, L"png", kPng}, {92, 92, L"mp4", kMp4}}},
      {"a film whose file is missing is still written, without hrefs",
       L"<span><span style=\"display:block\"><img id=\"image1603\" "
       L"style=\"width:0.1mm;height:0.1mm;\"></img></span></span>",
       {}},
      {"a sound without a face; its file's extension is not plain, so none is handed over",
       L"<span><span style=\"display:block\"><img id=\"image1604\" "
       L"style=\"width:0.1mm;height:0.1mm;\" "
       L"dynsrc=\"a&amp;b&quot;/94-94.\" start=\"mouseover\" loop=\"1\"></img></span></span>",
       {{94, 94, L"", kMp3}}},
  };
  // The table follows the order of the page's pieces, and their ids run on from 1601, which the
  // check at the end of the loop counts on.
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    Helper helper;
    CUnicodeString out;
    ASSERT_TRUE(pieces_[i]->GetHTML(*pages_, out, &helper, nullptr));
    const std::wstring html = out.GetBuffer();
    EXPECT_EQ(std::wstring(c.html), html);
    EXPECT_EQ("", XmlLint(html)) << Utf8(html);
    ASSERT_EQ(c.stored.size(), helper.stored.size());
    for (size_t f = 0; f < c.stored.size(); ++f) {
      const Helper::Stored& got = helper.stored[f];
      EXPECT_EQ(c.stored[f].id, got.id);
      EXPECT_EQ(c.stored[f].unit, got.unit);
      EXPECT_EQ(7, got.page);
      EXPECT_EQ(std::wstring(c.stored[f].ext), got.ext);
      // The file must hold more than its opening bytes, so handing over just a signature would not
      // pass.
      EXPECT_GT(got.bytes.size(), c.stored[f].starts.size());
      EXPECT_EQ(c.stored[f].starts, got.bytes.substr(0, c.stored[f].starts.size()));
    }
    EXPECT_EQ(helper.handedOut, helper.freed);

    // Without a helper there is nobody to store files: the bare picture.
    ASSERT_TRUE(pieces_[i]->GetHTML(*pages_, out, nullptr, nullptr));
    EXPECT_EQ(L"<span><span style=\"display:block\"><img id=\"image" +
                  std::to_wstring(1601 + i) + L"\"></img></span></span>",
              std::wstring(out.GetBuffer()));
  }
}

TEST_F(DispPieces, APictureDrawsItsRegionInsideItsBox) {
  Build(1, true, false);  // the square fills its region, (100, 150) to (300, 250)
  ASSERT_EQ(3u, pieces_.size());
  const auto* square = static_cast<const CXPLDispImagePiece*>(pieces_[1].get());
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    __DK_POS corner;
    double width, height;
    DK_CHAR_DIRECT direction;
    long rc;
    __DK_BOX inked;  // empty: nothing drawn
  };
  // The corner is where the picture's own top left goes, and the box turns about it. Upright, 40
  // by 20 from (10, 10) reaches (50, 30). Turned by 90 at (50, 10), the width runs down to y 50
  // and the height goes left to x 30. Turned by 180 from (50, 50), both run back, to (10, 30).
  // Sizes or corners that are not finite, and an empty area, are refused before anything is drawn.
  const Case kCases[] = {
      {"upright", {10, 10}, 40, 20, 0, DKR_OK, {10, 10, 50, 30}},
      {"turned a quarter, its width running down", {50, 10}, 40, 20, 90, DKR_OK,
       {30, 10, 50, 50}},
      {"turned upside down from its far corner", {50, 50}, 40, 20, 180, DKR_OK,
       {10, 30, 50, 50}},
      {"a width that is not a number", {10, 10}, kNaN, 20, 0, DKR_INVALIDARG, {}},
      {"an infinite height", {10, 10}, 40, kInf, 0, DKR_INVALIDARG, {}},
      {"a corner at infinity", {-kInf, 10}, 40, 20, 0, DKR_INVALIDARG, {}},
      {"no area", {10, 10}, 0, 20, 0, DKR_INVALIDARG, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new white device for each case, so ink left by an earlier one cannot be counted.
    text_test::RecordingDevice device(64, 64);
    EXPECT_EQ(c.rc, square->Draw(pages_.get(), &device, c.corner, c.width, c.height,
                                 c.direction));
    int inside = 0, outside = 0, blank = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        // The top byte is masked off, so only the colour decides whether a pixel has ink.
        const bool ink = (device.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
        // A pixel's centre well inside the box must be inked, none outside it may be.
        const double cx = x + 0.5, cy = y + 0.5;
        // One pixel of tolerance on each side allows for softened edges. For a side from 10 to 50,
        // centres 11.5 to 48.5 must have ink, 9.5 and 10.5 may have it, and 8.5 may not. An empty
        // box has no inner pixels, so the refused cases can only fail through ink outside.
        if (cx > c.inked.x0 + 1 && cx < c.inked.x1 - 1 && cy > c.inked.y0 + 1 &&
            cy < c.inked.y1 - 1) {
          ink ? ++inside : ++blank;
        } else if (ink && !(cx > c.inked.x0 - 1 && cx < c.inked.x1 + 1 &&
                            cy > c.inked.y0 - 1 && cy < c.inked.y1 + 1)) {
          ++outside;
        }
      }
    }
    EXPECT_EQ(0, blank);
    EXPECT_EQ(0, outside);
    if (c.rc == DKR_OK) {
      EXPECT_GT(inside, 0);
    }
  }

  // Without the pages it belongs to, nothing is drawn.
  text_test::RecordingDevice device(64, 64);
  // A missing provider and a provider without a document fail alike, with a code other than that
  // for bad sizes.
  EXPECT_EQ(DKR_FAILED, square->Draw(nullptr, &device, {10, 10}, 40, 20, 0));
  CXPLPageProvider empty(nullptr);
  EXPECT_EQ(DKR_FAILED, square->Draw(&empty, &device, {10, 10}, 40, 20, 0));
  // ASSERT stops at the first inked pixel instead of reporting up to 4096 of them.
  for (uint32_t word : device.words) ASSERT_EQ(0xFFFFFFu, word & 0xFFFFFF);
}

TEST_F(DispPieces, PictureSizesThatAreNotFiniteAreNotWritten) {
  Helper helper;
  XPLDispAtomContext context;
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // One box for each way a size can go bad: an infinite right edge, a bottom that is not a number,
  // and a left edge at minus infinity, which makes the width infinite.
  const __DK_BOX kBoxes[] = {{0, 0, kInf, 10}, {0, 0, 10, kNaN}, {-kInf, 0, 10, 10}};
  for (const __DK_BOX& box : kBoxes) {
    CXPLGraphicRef ref;  // a reference to the square whose boundary the document botched
    ref.m_nID = 1002;
    ref.m_nRefID = 70;
    ref.m_box = box;
    // Marks the box set by hand as the boundary to use. The reference is declared before the piece
    // made from it and so outlives it.
    ref.m_bBoundaryValid = true;
    XPLDispPieceOwners pieces = Owners(std::make_unique<CXPLDispImagePiece>(1, &ref));
    // Wrap 2 lets the picture flow with the text, so the expected HTML has no block span around
    // it.
    pieces[0]->SetPieceAttrs(0, 2, 1000, 0);
    __MP_BASICATOM atom;
    ASSERT_TRUE(pieces[0]->GetMPBasicAtom(context, atom));
    // The layout gets a size of 0 in both directions, even when only one of them is bad.
    EXPECT_EQ(0, atom.rcBox.dX1);
    EXPECT_EQ(0, atom.rcBox.dY1);
    const std::wstring html = Html(pieces, &helper);
    // The style attribute is left out as a whole; a width of inf or nan would still be well-formed
    // XML, so xmllint alone could not tell.
    EXPECT_EQ(std::wstring(L"<span><img id=\"image1002\"></img></span>"), html);
    EXPECT_EQ("", XmlLint(html)) << Utf8(html);
  }
  // A finite box is written in millimetres.
  CXPLGraphicRef ref;
  ref.m_nID = 1002;
  ref.m_nRefID = 70;
  ref.m_box = {0, 0, 200, 100};
  ref.m_bBoundaryValid = true;
  XPLDispPieceOwners pieces = Owners(std::make_unique<CXPLDispImagePiece>(1, &ref));
  pieces[0]->SetPieceAttrs(0, 2, 1000, 0);
  // The box counts in tenths of a millimetre: 200 by 100 is written as 20.0mm by 10.0mm.
  EXPECT_NE(std::wstring::npos, Html(pieces, &helper).find(L"style=\"width:20.0mm;height:10.0mm;\""));
}

TEST_F(DispPieces, SpanContinuityFollowsTheHelpersMask) {
  Helper helper;
  // Only the attributes named in the mask decide whether neighbours are alike; the font in it is
  // what parts font 2 from font 3 below.
  helper.mask = XEK_TEXTATTR_FONT | XEK_TEXTATTR_SIZE;
  helper.className = L"c\"1<";  // escaped as an attribute value
  std::unique_ptr<CXPLDispTextPiece> other = Text(L"e");
  other->SetTextAttrs(3, 0, 20, 1.0f);  // another font
  struct Case {
    const char* name;
    XPLDispPieceOwners pieces;
    // One code for each piece: 0 stands alone, 1 opens a run, 2 continues it and 3 closes it.
    std::vector<int> continuity;
  };
  // A closing line feed or a new line breaks the run on both sides, and as each text is then
  // alone, all three get 0. Three alike give 1, 2, 3 and share a single span.
  Case cases[] = {
      {"three alike", Owners(Text(L"a"), Text(L"b"), Text(L"c")), {1, 2, 3}},
      {"a closing line feed between", Owners(Text(L"a"), Text(L"\n", 0, 1), Text(L"c")),
       {0, 0, 0}},
      {"another font", Owners(Text(L"a"), std::move(other)), {0, 0}},
      {"a new line between",
       Owners(Text(L"a"), std::make_unique<CXPLDispNewLine>(false), Text(L"c")), {0, 0, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<__XEK_DPPIECECONTINUITYINFO> records =
        CXPLDispPiece::CreateContinuityInfoArray(XPLLendDispPieces(c.pieces), &helper);
    ASSERT_EQ(c.continuity.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(c.continuity[i], records[i].continuity);
    const std::wstring html = Html(c.pieces, &helper);
    EXPECT_EQ("", XmlLint(html)) << Utf8(html);
    // Each case holds at least one text, so the class must appear in all of them, with its quote
    // and less-than sign escaped.
    EXPECT_NE(std::wstring::npos, html.find(L"class=\"c&quot;1&lt;\"")) << Utf8(html);
  }
  EXPECT_EQ(helper.handedOut, helper.freed);
}

TEST_F(DispPieces, MarkersAndParagraphEnds) {
  struct Case {
    const char* name;
    XEK_MARKER_TYPE type;
    int value;
    const wchar_t* pieces;
  };
  // The level is the number of spaces for a space marker and has no effect on a tab. Three spaces
  // make a single text, and a new paragraph is a text holding a line feed, not a new line piece.
  const Case kCases[] = {
      {"three spaces", XEK_MARKER_SPACE, 3, L"   "},
      {"no spaces", XEK_MARKER_SPACE, 0, L""},
      {"a tab whatever its value", XEK_MARKER_TAB, 4, L"\t"},
      {"a new line", XEK_MARKER_NEWLINE, 0, L"#1"},
      {"a new paragraph", XEK_MARKER_NEWPARAGRAPH, 1, L"\n"},
      {"a new page", XEK_MARKER_NEWPAGE, 0, L"#2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pieces_.clear();
    CXPLMarker marker;
    marker.m_nType = c.type;
    marker.m_nLevel = c.value;
    // Markers make their pieces without looking at a page, so the page may be null.
    marker.GetAllDispPieces(pieces_, 1, nullptr, true);
    EXPECT_EQ(std::wstring(c.pieces), Texts(pieces_));
    // The marker remembers how many pieces it added; the paragraph's positions are later worked
    // out from such counts.
    EXPECT_EQ(pieces_.size(), marker.GetDispPieceCount());
  }

  // A paragraph ending in a picture that follows the text gets a closing line feed; one
  // standing alone does not.
  for (XEK_PIECEWRAP_TYPE wrap : {2, 1}) {
    SCOPED_TRACE(wrap);
    pieces_.clear();
    CXPLFragment fragment;
    // The fragment gets a component to which the added line feed can be counted.
    fragment.m_pComponents.push_back(std::make_unique<CXPLMarker>());
    // The cast only picks the constructor that takes a reference; the picture's content plays no
    // part here.
    auto picture = std::make_unique<CXPLDispImagePiece>(1, static_cast<CXPLGraphicRef*>(nullptr));
    picture->SetPieceAttrs(0, wrap, 1000, 0);
    pieces_.push_back(std::move(picture));
    fragment.ForceNewParagraph(pieces_);
    EXPECT_EQ(wrap == 2 ? 2u : 1u, pieces_.size());
    // Only the added line feed is counted: the picture was pushed into the list directly, so the
    // fragment knows nothing of it.
    EXPECT_EQ(wrap == 2 ? 1u : 0u, fragment.GetDispPieceCount());
  }
}

/// Element indexes of a built paragraph "Hello|#4|world|Hello\n" on page 1 against page
/// places, through its own operations: its first piece names block 901 (the first three
/// display pieces).
void CheckPositions(CXPLParagraph& paragraph) {
  const auto& fragments = paragraph.m_pFragments;
  // Starts at a value no answer below uses, so an index left unset would be noticed.
  unsigned index = 99;
  EXPECT_TRUE(paragraph.GetElemIndexForPage(1, index));
  EXPECT_EQ(0u, index);
  EXPECT_FALSE(paragraph.GetElemIndexForPage(2, index));
  // For a page the paragraph is not on, the index is still set, to the element count: 5 + 1 + 5 +
  // 6 = 17, the last piece being Hello and its line feed.
  EXPECT_EQ(17u, index);
  unsigned start = 0, end = 0;
  // The arguments are display piece indexes: piece 1, the picture, starts at element 5, and piece
  // 3 at 5 + 1 + 5 = 11.
  EXPECT_EQ(0, paragraph.GetElemIndexRange(1, 3, start, end));
  EXPECT_EQ(5u, start);
  EXPECT_EQ(11u, end);

  // Element 7 is the "o" of "world": reference 1003, character 1, and back again.
  const CXPLFragmentComponent& first = *fragments[0]->m_pComponents[0];
  CXPLPageProvider pages(Doc());
  long pageID = 0;
  __DK_GREFELEMPOS pos;
  // This form needs the provider to look up the page's references, which is why a null one is an
  // invalid argument further down.
  EXPECT_EQ(0, paragraph.GetFixedPosition(&pages, 7, pageID, pos));
  EXPECT_EQ(1, pageID);
  EXPECT_EQ(1003, pos.refID);
  EXPECT_EQ(1, pos.charIndex);
  auto* page = static_cast<CXPLPage*>(pages.GetPageByID(1));
  EXPECT_TRUE(paragraph.ContainsPage(page, 1, 901, pos, index));
  EXPECT_EQ(7u, index);
  // The same reference under another page id is refused, although the page object passed is the
  // right one.
  EXPECT_FALSE(paragraph.ContainsPage(page, 2, 901, pos, index));
  EXPECT_EQ(DKR_INVALIDARG, paragraph.GetFixedPosition(nullptr, 7, pageID, pos));

  __DK_POS point;
  // The form without a provider answers a point instead, the top left corner of the component's
  // box on the page.
  EXPECT_EQ(0, paragraph.GetFixedPosition(0, pageID, point));
  EXPECT_EQ(first.GetBox().x0, point.x);
  EXPECT_EQ(first.GetBox().y0, point.y);

  double distance = -1;
  EXPECT_TRUE(paragraph.ContainsPage(1, point, distance, index));
  EXPECT_EQ(0, distance);
  EXPECT_EQ(0u, index);
  // A point outside still finds its nearest piece, with a distance above 0; only another page
  // makes the answer false.
  EXPECT_TRUE(paragraph.ContainsPage(1, {-1000, point.y}, distance, index));
  EXPECT_GT(distance, 0);
  EXPECT_EQ(0u, index);
  EXPECT_FALSE(paragraph.ContainsPage(2, point, distance, index));

  // Elements 0 to 10 all come from the first component, so 7 leads back to it. The cast gives both
  // sides the same pointer type to compare.
  EXPECT_EQ(static_cast<const IXEKFragmentComponent*>(&first),
            paragraph.GetFragmentCompByElemIndex(7));
  EXPECT_EQ(fragments[0]->GetChildByIndex(1), paragraph.GetFragmentCompByElemIndex(16));
  EXPECT_EQ(nullptr, paragraph.GetFragmentCompByElemIndex(100));
}

/// What a paragraph answers once its display pieces are gone.
void CheckNotBuilt(CXPLParagraph& paragraph) {
  CXPLPageProvider pages(Doc());
  long pageID = 0;
  __DK_GREFELEMPOS pos;
  __DK_POS point;
  unsigned start = 0, end = 0;
  double distance = 0;
  // The two forms of this call report missing pieces with different codes.
  EXPECT_EQ(XPLR_PARA_NOPIECES_GREF, paragraph.GetFixedPosition(&pages, 0, pageID, pos));
  EXPECT_EQ(XPLR_PARA_NOPIECES_POS, paragraph.GetFixedPosition(0, pageID, point));
  EXPECT_EQ(DKR_FAILED, paragraph.GetElemIndexRange(0, 1, start, end));
  EXPECT_FALSE(paragraph.ContainsPage(1, point, distance, start));
  EXPECT_EQ(nullptr, paragraph.GetFragmentCompByElemIndex(0));
}

TEST_F(DispPieces, AParagraphTurnsItsFragmentsIntoOneList) {
  ASSERT_NE(nullptr, Page(1));  // adopted once; the paragraph fetches it again
  // Makes a piece that names its content by blocks, by references or by both; without references
  // the list stays null instead of empty.
  auto piece = [](std::vector<long> blocks, std::vector<long> refs) {
    auto made = std::make_unique<CXPLPiece>();
    made->m_blocks.m_blockIDs = blocks;
    if (!refs.empty()) {
      made->m_pRefs = std::make_unique<CXPLReferenceObjList>();
      made->m_pRefs->m_pRefs.push_back(std::make_unique<XPL_PIECEREFOBJ>());
      made->m_pRefs->m_pRefs.back()->m_refIDs = refs;
    }
    return made;
  };
  auto newPage = [] {
    auto marker = std::make_unique<CXPLMarker>();
    marker->m_nType = XEK_MARKER_NEWPAGE;
    return marker;
  };
  for (bool endsWithBreak : {true, false}) {
    SCOPED_TRACE(endsWithBreak);
    CXPLParagraph paragraph;
    auto fragment = std::make_unique<CXPLFragment>();
    fragment->m_nPageID = 1;
    // The block gives three display pieces, the reference below one more, with a page break
    // between them that is not the last.
    fragment->m_pComponents.push_back(piece({901}, {}));
    fragment->m_pComponents.push_back(newPage());
    fragment->m_pComponents.push_back(piece({}, {1001}));
    if (endsWithBreak) fragment->m_pComponents.push_back(newPage());
    paragraph.m_pFragments.push_back(std::move(fragment));

    const XPLDispPieceList* list = paragraph.FullParseParagraph(pages_.get(), true);
    ASSERT_NE(nullptr, list);
    // The same pointer again: a second call must not build a new list and leave the first one
    // dangling in a caller's hands.
    EXPECT_EQ(list, paragraph.FullParseParagraph(pages_.get(), true));  // built once
    // The inner page break goes; a last one stays, else the last text closes the paragraph.
    EXPECT_EQ(std::wstring(endsWithBreak ? L"Hello|#4|world|Hello|#2" : L"Hello|#4|world|Hello\n"),
              Texts(*list));
    // 5 + 1 + 5 + 5 make 16, and the page break adds none; the closing line feed makes it 17.
    EXPECT_EQ(endsWithBreak ? 16u : 17u, paragraph.GetElementCount());
    EXPECT_EQ(endsWithBreak, paragraph.EndsWithPageBreak());
    // The removed break's marker keeps its count.
    EXPECT_EQ(endsWithBreak ? 6u : 5u, paragraph.GetFragment(0)->GetDispPieceCount());
    if (!endsWithBreak) CheckPositions(paragraph);
    // Only the display pieces go. The fragments stay, so the checks below on fragments and
    // contained references hold without building anything again.
    EXPECT_EQ(0, paragraph.ClearDispPieceList());
    EXPECT_EQ(nullptr, paragraph.GetDispPieceList());
    EXPECT_EQ(0u, paragraph.GetElementCount());
    CheckNotBuilt(paragraph);

    EXPECT_EQ(static_cast<IXEKFragment*>(paragraph.GetFragment(0)),
              paragraph.GetFragmentByIndex(0));
    EXPECT_EQ(nullptr, paragraph.GetFragmentByIndex(1));
    struct Ref {
      const char* name;
      long block, gref;
      bool contained;
    };
    // A match on either id is enough, but a 0 in either one refuses the pair even when the other
    // would match. 1002 does lie in block 901, yet the pieces do not name it, and only the ids
    // they name are looked at.
    const Ref kRefs[] = {
        {"the first piece's block", 901, 7, true},
        {"the third piece's reference", 7, 1001, true},
        {"a reference with block 0", 0, 1001, false},
        {"a block with reference 0", 901, 0, false},
        {"neither", 902, 1002, false},
    };
    for (const Ref& r : kRefs) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(r.contained, paragraph.ContainsGraphicRef(r.block, r.gref));
    }
    // Outside a root there is no paragraph index to range over.
    __DK_FLOWPOSITION from, to;
    EXPECT_EQ(XPLR_PARA_NOROOT, paragraph.GetFlowPositionRange(0, from, to));
    EXPECT_EQ(XPLR_PARA_NOROOT, paragraph.GetFlowPositionRange(0, 0, from, to));
  }
}

}  // namespace
