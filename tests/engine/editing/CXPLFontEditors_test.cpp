// The font editor: the "Font" element's attributes by subset and version, embedded and cluster
// fonts, a font file given to the font (copied under the resource's folder as Font_<id>), the
// marking for embedding at save, and the cluster editors' "BaseLoc".
#include "engine/editing/CXPLFontEditors.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

using edit_test::ElementXML;

namespace {

// Runs the unit editor's Write inside a "Font" element and returns the text; the result code goes
// to rc. The last argument is the location of the part being written, and locations inside the
// element come out relative to it: "/Doc_0/Res/Font_15.ttf" becomes "Font_15.ttf".
std::string FontXML(CXPLFont& font, KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
  CXPLFontUnitEditor editor(&font);
  return ElementXML(
      L"Font", [&](IEosXMLSAXWriter* w) { return editor.Write(w, subset, version); }, rc,
      L"/Doc_0/Res/Res_1.xml");
}

// Each row changes one fresh font (ID 15, name SimSun), writes it for a subset and a version, and
// compares the result code and, on success, the exact XML. Neighbouring rows differ in one input,
// so the limits show: Encoding appears from 0x101 on, Italic from 0x102 on, and a font that is not
// embedded is refused in subset 1 but accepted in 16.
TEST(CXPLFontUnitEditor, AttributeTable) {
  struct Row {
    const char* name;
    // Applied after the ID and the name are set, so a row may also undo those defaults, as "no
    // name" does.
    std::function<void(CXPLFont&)> set;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    long rc;
    std::string expected;  // checked when rc is 0
  };
  // Attaches empty embedded information that points back to its font. Its base name stays unset,
  // so the "SimSun" expected in the Base element of the file row can only come from the font's own
  // name.
  auto embedded = [](CXPLFont& f) {
    f.m_pEmbeddedFont.reset(new __XPL_EMBEDDEDFONTINFO());
    f.m_pEmbeddedFont->m_pFont = &f;
  };
  const std::vector<Row> rows = {
      {"weight 700 alone", [](CXPLFont& f) { f.m_nWeight = 700; }, 16, 0x102, 0,
       "<Font ID=\"15\" FontName=\"SimSun\" Weight=\"700\"/>"},
      {"not embedded in subset A", [](CXPLFont&) {}, 1, 0x102, XPLR_FOED_WRITE_NOTEMBEDDED, ""},
      {"no name", [](CXPLFont& f) { f.m_strFontName = L""; }, 16, 0x102, XPLR_FOED_NONAME, ""},
      {"encoding at 1.0", [](CXPLFont& f) { f.m_nEncoding = 3; }, 16, 0x100, 0,
       "<Font ID=\"15\" FontName=\"SimSun\"/>"},
      {"encoding at 1.1", [](CXPLFont& f) { f.m_nEncoding = 3; }, 16, 0x101, 0,
       "<Font ID=\"15\" FontName=\"SimSun\" Encoding=\"PRC\"/>"},
      {"UCS-2 writes no encoding", [](CXPLFont& f) { f.m_nEncoding = 1; }, 16, 0x101, 0,
       "<Font ID=\"15\" FontName=\"SimSun\"/>"},
      {"not unicode text", [](CXPLFont& f) { f.m_bUnicodeText = false; }, 16, 0x102, 0,
       "<Font ID=\"15\" FontName=\"SimSun\" UnicodeText=\"false\"/>"},
      {"italic descriptor at 1.2",
       [](CXPLFont& f) {
         // The initializers are fixed pitch, serif and italic, in that order. The same value is
         // written at 0x101 in the next row, where the Italic attribute is dropped without an
         // error.
         f.m_pDescriptor.reset(new XPL_FONTDESCRIPTOR{false, true, true});
       },
       16, 0x102, 0,
       "<Font ID=\"15\" FontName=\"SimSun\"><FontDescriptor FixedPitch=\"false\" "
       "Serif=\"true\" Italic=\"true\"/></Font>"},
      {"italic descriptor at 1.1",
       [](CXPLFont& f) {
         f.m_pDescriptor.reset(new XPL_FONTDESCRIPTOR{false, true, true});
       },
       16, 0x101, 0,
       "<Font ID=\"15\" FontName=\"SimSun\"><FontDescriptor FixedPitch=\"false\" "
       "Serif=\"true\"/></Font>"},
      {"font file relative to the part",
       [&](CXPLFont& f) {
         // Subset 1 refuses a plain font, so this row also shows that embedded information with a
         // file is enough to satisfy it.
         embedded(f);
         // The file lies in the folder of the part that FontXML passes, so only the file name is
         // left in the expected text.
         f.m_pEmbeddedFont->m_strFontFile = L"/Doc_0/Res/Font_15.ttf";
       },
       1, 0x102, 0,
       "<Font ID=\"15\" FontName=\"SimSun\"><EmbeddedFont><Base FontName=\"SimSun\"/>"
       "<FontFile>Font_15.ttf</FontFile></EmbeddedFont></Font>"},
      {"embedded without a file", embedded, 16, 0x102, XPLR_FOED_WRITE_NOFILE, ""},
      {"cluster font",
       [&](CXPLFont& f) {
         // No font file is set here: the reference into a cluster stands in for it, and FontFileEx
         // is written where FontFile would be. The base name set on the next line is written
         // instead of the font's own.
         embedded(f);
         f.m_pEmbeddedFont->m_base.m_strFontName = L"Subset";
         f.m_pEmbeddedFont->m_fileEx.m_nBaseRef = 4;
         f.m_pEmbeddedFont->m_fileEx.m_nIndex = 1;
       },
       16, 0x102, 0,
       "<Font ID=\"15\" FontName=\"SimSun\"><EmbeddedFont><Base FontName=\"Subset\"/>"
       "<FontFileEx BaseRef=\"4\" Index=\"1\"/></EmbeddedFont></Font>"},
      {"cluster index 0",
       [&](CXPLFont& f) {
         embedded(f);
         // The index is left unset. A base reference without an index does not count as a source
         // for the font, so the result is the same as for embedded information with no file at
         // all.
         f.m_pEmbeddedFont->m_fileEx.m_nBaseRef = 4;
       },
       16, 0x102, XPLR_FOED_WRITE_NOFILE, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLFont font;
    font.SetID(15);
    font.m_strFontName = L"SimSun";
    row.set(font);
    // Starts at a value no row expects, so a write that never stores its code cannot pass for a
    // success.
    long rc = -1;
    const std::string xml = FontXML(font, row.subset, row.version, &rc);
    EXPECT_EQ(row.rc, rc) << xml;
    // Rows that expect an error leave their text empty, so whatever was written before the error
    // is not compared.
    if (row.rc == 0) { EXPECT_EQ(row.expected, xml); }
  }
}

// Fonts written by the editor read back through the resource tree and write again alike.
TEST(CXPLFontUnitEditor, ReadBackFontsWriteAgainAlike) {
  // Held by pointer because the raw pointers handed out by add must stay valid while the vector
  // grows.
  std::vector<std::unique_ptr<CXPLFont>> fonts;
  auto add = [&](long id, const wchar_t* name) {
    fonts.push_back(std::make_unique<CXPLFont>());
    fonts.back()->SetID(id);
    fonts.back()->m_strFontName = name;
    return fonts.back().get();
  };
  add(15, L"SimSun")->m_nWeight = 700;
  CXPLFont* styled = add(16, L"Kai");
  styled->m_strFamilyName = L"KaiTi";
  // This font sets many members at once: family, italic, encoding and descriptor. The first one
  // has a weight alone and the third an embedded file, so the three together take different paths
  // through the writer and the parser.
  styled->m_nItalic = -1;
  styled->m_nEncoding = 3;
  styled->m_pDescriptor.reset(new XPL_FONTDESCRIPTOR{true, false, true});
  CXPLFont* file = add(17, L"DejaVu Sans");
  file->m_pEmbeddedFont.reset(new __XPL_EMBEDDEDFONTINFO());
  file->m_pEmbeddedFont->m_base.m_strFamilyName = L"DejaVu";
  file->m_pEmbeddedFont->m_base.m_nWeight = 400;
  file->m_pEmbeddedFont->m_strFontFile = L"/Doc_0/Res/Font_17.ttf";
  // Takes raw pointers so that it serves both the fonts owned by this test and those owned by the
  // parsed resource. Every font is written at 0x102 for subset 16, the settings under which none
  // of the members used here is held back.
  auto writeAll = [](const std::vector<CXPLFont*>& list) {
    std::string out = "<Fonts>";
    for (CXPLFont* font : list) {
      long rc = -1;
      out += FontXML(*font, 16, 0x102, &rc);
      EXPECT_EQ(0, rc);
    }
    return out + "</Fonts>";
  };
  std::vector<CXPLFont*> made;
  for (const auto& font : fonts) made.push_back(font.get());
  // Used twice: as the input of the parser below and as the text the fonts read back must produce
  // again.
  const std::string first = writeAll(made);

  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  // The parse outlives the fonts: they leave its font engine as they go.
  std::unique_ptr<SchemaParse> p;
  // Created after p, so it is destroyed before it, since locals go in reverse order. Swapping the
  // two declarations would break the lifetime described above.
  auto res = std::make_unique<CXPLSingleResource>();
  // Must be the same location that FontXML passes. The relative "Font_17.ttf" is then resolved
  // against the folder from which it was made relative, and the second write yields the same text.
  res->m_strLocation = L"/Doc_0/Res/Res_1.xml";
  p = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), res.get(),
                                    "<Res BaseLoc='.'>" + first + "</Res>", res.get());
  ASSERT_TRUE(p->codes.empty()) << p->Dump() << first;
  ASSERT_EQ(1u, res->m_pCollections.size());
  std::vector<CXPLFont*> read;
  for (unsigned i = 0; i < res->m_pCollections[0]->GetUnitCount(); ++i)
    read.push_back(dynamic_cast<CXPLFont*>(res->m_pCollections[0]->GetUnitByIndex(i)));
  ASSERT_EQ(3u, read.size());
  EXPECT_EQ(first, writeAll(read));
}

// The font has no embedded information at all, so there is no cluster to pass the codes to and the
// editor answers with its own error.
TEST(CXPLFontUnitEditor, ReplaceCharCodeOnlyInClusterFonts) {
  CXPLFont font;
  CXPLFontUnitEditor editor(&font);
  EXPECT_EQ(XPLR_FOED_REPLACE_NOTCLUSTER, editor.ReplaceCharCode(0x41, 0x42));
}

// Both kinds of cluster hold an absolute location in memory and write only the part that is
// relative to the folder of the resource part.
TEST(CXPLClusterEditors, BaseLocRelativeToThePart) {
  CXPLEmbeddedFontCluster fonts;
  fonts.SetID(4);
  fonts.m_strBaseLoc = L"/Doc_0/Res/EmbeddedFontCluster_4.efc";
  CXPLEmbeddedFontClusterUnitEditor fontsEditor(&fonts);
  long rc = -1;
  EXPECT_EQ("<EmbeddedFontCluster ID=\"4\" BaseLoc=\"EmbeddedFontCluster_4.efc\"/>",
            ElementXML(
                L"EmbeddedFontCluster",
                [&](IEosXMLSAXWriter* w) { return fontsEditor.Write(w, 16, 0x102); }, &rc));
  EXPECT_EQ(0, rc);
  // No font at the index: the cluster file cannot be read, so it has none.
  EXPECT_EQ(XPLR_EFCED_REPLACE_INDEX, fontsEditor.ReplaceCharCode(1, 0x41, 0x41));
  // A replacement that failed must not mark the cluster as changed, because the mark tells whether
  // the cluster file still has to be written.
  EXPECT_FALSE(fontsEditor.IsClusterChanged());

  CXPLImageFileCluster images;
  images.SetID(6);
  images.m_strBaseLoc = L"/Doc_0/Res/ImageFileCluster_6.ifc";
  CXPLImageFileClusterEditor imagesEditor(&images);
  EXPECT_EQ("<ImageFileCluster ID=\"6\" BaseLoc=\"ImageFileCluster_6.ifc\"/>",
            ElementXML(
                L"ImageFileCluster",
                [&](IEosXMLSAXWriter* w) { return imagesEditor.Write(w, 16, 0x102); }, &rc));
  EXPECT_EQ(0, rc);
}

// Gives the tests a new file with one document inserted at index 0, and the parser context of that
// document. Fonts are built by hand and tied to the context with SetParserContext, without being
// added to any resource.
class FontDocumentTest : public edit_test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    CXPLKTVFFile* file = NewFile();
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
    doc_ = static_cast<CXPLDocument*>(doc);
    context_ = doc_->GetParserContext();
    ASSERT_NE(nullptr, context_);
  }
  // Both pointers are borrowed: the file's editor returned the document, and the context is
  // obtained from the document. The tests do not delete either.
  CXPLDocument* doc_ = nullptr;
  CXPLParserContext* context_ = nullptr;
};

TEST_F(FontDocumentTest, EmbeddedFontDataGoesUnderTheResourceFolder) {
  // A real font from the system is used, and the test fails rather than skips when it is not
  // installed.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);

  // The font keeps a pointer to this string, not a copy. It is declared before the font and so is
  // destroyed after it.
  const CUnicodeString folder(L"/Doc_0/Res/");
  auto font = std::make_unique<CXPLFont>();
  font->SetID(15);
  font->m_strFontName = L"DejaVu Sans";
  font->SetParserContext(context_);
  font->m_pResBaseLoc = &folder;
  auto* editor = dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  __DKFILEINFO info;
  // The name carries only the file type. It becomes the extension of the stored file, as in
  // "Font_15.ttf".
  wcscpy(info.name, L"ttf");
  EXPECT_EQ(DKR_INVALIDARG, editor->SetEmbeddedFontData(info));  // no data
  info.data = bytes.data();
  info.length = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(0, editor->SetEmbeddedFontData(info));
  // Nothing prepared the font for embedding, so SetEmbeddedFontData has to create the embedded
  // information itself.
  __XPL_EMBEDDEDFONTINFO* embedded = font->m_pEmbeddedFont.get();
  ASSERT_NE(nullptr, embedded);
  // The location is put together from the resource folder, "Font_", the font's ID 15 and the type
  // given in info.name.
  EXPECT_STREQ(L"/Doc_0/Res/Font_15.ttf", embedded->m_strFontFile.GetBuffer());
  // The base name was not passed in; it is taken from the name of the font.
  EXPECT_EQ(L"DejaVu Sans", std::wstring(embedded->m_base.m_strFontName.GetBuffer()));
  ASSERT_TRUE(embedded->m_bDataSet);
  ASSERT_EQ(bytes.size(), embedded->m_nDataSize);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), embedded->m_pData.get()));
  // The caller's buffer is the caller's: the font holds its own copy.
  bytes[0] ^= 0xff;
  EXPECT_NE(bytes[0], embedded->m_pData[0]);

  // A font of a cluster cannot take a file of its own.
  embedded->m_fileEx.m_nBaseRef = 4;
  // The base reference alone is enough for this refusal; no index is set. Writing is stricter, as
  // the "cluster index 0" row of the attribute table shows.
  EXPECT_EQ(XPLR_FOED_DATA_CLUSTER, editor->SetEmbeddedFontData(info));
}

// The mark has two sides: a flag on the font, and the download switch on the parser context, which
// is shared by the fonts tied to that context. Passing false succeeds as well but must leave the
// switch off.
TEST_F(FontDocumentTest, ForceEmbeddedMarksTheSave) {
  auto font = std::make_unique<CXPLFont>();
  font->m_strFontName = L"WenQuanYi Zen Hei";
  font->SetParserContext(context_);
  auto* editor = dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_FALSE(context_->IsFontDownload());
  EXPECT_TRUE(editor->SetForceEmbedded(false));
  EXPECT_FALSE(context_->IsFontDownload());
  EXPECT_TRUE(editor->SetForceEmbedded(true));
  EXPECT_TRUE(font->NeedForceEmbedded());
  EXPECT_TRUE(context_->IsFontDownload());

  // An embedded font is left as it is.
  auto embedded = std::make_unique<CXPLFont>();
  embedded->m_strFontName = L"Embedded";
  embedded->SetParserContext(context_);
  auto* embeddedEditor = dynamic_cast<CXPLFontUnitEditor*>(embedded->GetEditorObj());
  ASSERT_NE(nullptr, embeddedEditor);
  ASSERT_EQ(0, embeddedEditor->ConvertToEmbeddedFont());
  // The call returns true although nothing is marked, so the return value does not tell whether
  // the font will be embedded at save. The context's switch is already on from the first font, so
  // the font's own flag is checked instead.
  EXPECT_TRUE(embeddedEditor->SetForceEmbedded(true));
  EXPECT_FALSE(embedded->m_bForceEmbedded);
}

// The font file given to a font of a new page's resources reaches the package at the save,
// byte for byte, under the resource part's folder.
class FontSaveTest : public edit_test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    // These tests save into a package opened from disk, so that its entries can be read back after
    // the save.
    ASSERT_NE(nullptr, Open("big.ktvf"));
  }
  /// A new page with a resource collection holding one font of that name.
  void AddPageFont(const wchar_t* name, CXPLResourceCollection*& list, CXPLFont*& font,
                   CXPLFontUnitEditor*& editor) {
    // The results go out through references because the gtest ASSERT macros need a void function.
    // A failure only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // before they use a null pointer.
    IXEKPage* page = nullptr;
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, page));
    auto* pageEditor = dynamic_cast<CXPLPageEditor*>(CXPLPage::FromInterface(page)->GetEditorObj());
    ASSERT_NE(nullptr, pageEditor);
    // The page's resource collection has to be created first: the font is added through that
    // collection's editor, and the editor for the font comes from the font in turn.
    list = pageEditor->CreatResourceCollection();
    ASSERT_NE(nullptr, list);
    auto* resources = dynamic_cast<CXPLResourceEditor*>(list->GetEditorObj());
    ASSERT_NE(nullptr, resources);
    font = dynamic_cast<CXPLFont*>(resources->AddBaseUnit(XEK_UNIT_FONT));
    ASSERT_NE(nullptr, font);
    editor = dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(0, editor->SetFontName(name));
  }
  /// A cluster file of DejaVu Sans (ttf, the font's bytes) mapping "A" and "B" to their glyphs.
  static void MakeCluster(std::string& bytes, std::vector<unsigned char>& ttf) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(in.good());
    ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    CXSLEmbeddedFontCluster made;
    const DK_EFCGLYPHPAIR pairs[] = {{0x41, 36}, {0x42, 37}};
    DK_EFCFONTDATA block;
    // The block points into ttf without copying it, so the vector must stay unchanged until the
    // cluster has been saved.
    block.data = ttf.data();
    block.length = static_cast<uint32_t>(ttf.size());
    DK_EFCCMAP map;
    map.pairs = pairs;
    map.count = 2;
    uint32_t b = 0, m = 0, n = 0;
    // The order matters: the font data and the character map are added first, each yielding an
    // index, and AddFont then joins the two indexes into a font. The tests address the resulting
    // font by index 1.
    ASSERT_EQ(0, made.AddFontData(block, b));
    ASSERT_EQ(0, made.AddCMap(map, m));
    ASSERT_EQ(0, made.AddFont(b, m, n));
    auto* stream = new CEosDynamicMemoryStream();
    ASSERT_EQ(0, made.Save(stream));
    bytes = edit_test::StreamText(stream);
    // The stream is released through its own Destroy, after its content has been copied into
    // bytes.
    stream->Destroy();
  }
};

// Follows the data from the editor to the stored entry: SetEmbeddedFontData names the file and
// keeps the bytes in the font, and Save writes them under that name.
TEST_F(FontSaveTest, EmbeddedFontDataIsStoredAtTheSave) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CXPLResourceCollection* list = nullptr;
  CXPLFont* font = nullptr;
  CXPLFontUnitEditor* editor = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddPageFont(L"DejaVu Sans", list, font, editor));
  __DKFILEINFO info;
  wcscpy(info.name, L"ttf");
  // The cast is needed only because the data member is not const; the string itself is declared
  // const and must not be written through it.
  info.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  info.length = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(0, editor->SetEmbeddedFontData(info));
  // Copied before the save, so the entry looked up afterwards is the one named when the data was
  // set.
  const CUnicodeString location = font->m_pEmbeddedFont->m_strFontFile;
  CUnicodeString expected;
  // The ID is assigned when the font is added to the collection, so the name is built from it. The
  // folder in front depends on the new page, which is why only the end of the location is
  // compared.
  expected.Format(L"Res/Font_%ld.ttf", font->GetID());
  const std::wstring where(location.GetBuffer());
  // Guards the subtraction below, which is unsigned and would wrap around for a location shorter
  // than the expected ending.
  ASSERT_GE(where.size(), wcslen(expected.GetBuffer())) << std::string(where.begin(), where.end());
  EXPECT_EQ(std::wstring(expected.GetBuffer()),
            where.substr(where.size() - wcslen(expected.GetBuffer())));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  // Compared as a boolean so that a mismatch reports the stored size instead of printing a whole
  // font file.
  EXPECT_TRUE(Entry(location) == bytes) << "stored " << Entry(location).size() << " bytes";
}

// The model's own road to a font file (the toolkit and the downloader set data on the
// embedded information directly) names it under the part's absolute base folder too.
TEST_F(FontSaveTest, FontDataSetOnTheModelGoesUnderTheBaseFolder) {
  CXPLResourceCollection* list = nullptr;
  CXPLFont* font = nullptr;
  CXPLFontUnitEditor* editor = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddPageFont(L"DejaVu Sans", list, font, editor));
  // SetFontData is a member of the embedded information, so the font must be converted first or
  // there would be no object to call it on.
  ASSERT_EQ(0, editor->ConvertToEmbeddedFont());
  // Sixteen bytes that are no font. They are accepted and stored as they are, so this road does
  // not depend on the content being a valid font.
  const std::string bytes = "model font bytes";
  __DKFILEINFO info;
  wcscpy(info.name, L"ttf");
  info.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  info.length = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(0, font->m_pEmbeddedFont->SetFontData(doc_->GetParserContext(), info));
  const std::wstring where(font->m_pEmbeddedFont->m_strFontFile.GetBuffer());
  const std::wstring tail = L"/Res/Font_" + std::to_wstring(font->GetID()) + L".ttf";
  // Strictly greater: with the checks below, something must stand before "/Res/" and the whole
  // must begin with a slash, which together make the location absolute.
  ASSERT_GT(where.size(), tail.size());
  EXPECT_EQ(L'/', where.front());
  EXPECT_EQ(tail, where.substr(where.size() - tail.size()));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  EXPECT_EQ(bytes, Entry(font->m_pEmbeddedFont->m_strFontFile));
}

// A page copied into another document takes its font's file along; a file that cannot be
// read ends the move with its code and leaves the font where it was.
TEST_F(FontSaveTest, MovedFontTakesItsFileAlong) {
  CXPLParserContext* target = doc_->GetParserContext();
  ASSERT_NE(nullptr, target);
  const std::string bytes = "OTTO not quite a font";
  auto font = std::make_unique<CXPLFont>();
  font->SetID(15);
  font->m_strFontName = L"Moved";
  auto* editor = dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->ConvertToEmbeddedFont());
  __XPL_EMBEDDEDFONTINFO* info = font->m_pEmbeddedFont.get();
  // The font has neither a parser context nor data in memory, so this location cannot be read from
  // anywhere and the first move below has to fail.
  info->m_strFontFile = L"/Doc_7/Res/Font_15.ttf";
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = target;
  __XPLPAGEMOVEVAR var;
  var.m_strNewLoc = L"/Doc_0/Moved/";

  // Nothing to read the file from.
  EXPECT_NE(0, editor->DoChangeForMove(param, var));
  EXPECT_STREQ(L"/Doc_7/Res/Font_15.ttf", info->m_strFontFile.GetBuffer());
  // On failure the font must stay untouched as a whole: neither the location nor the context may
  // already belong to the target.
  EXPECT_EQ(nullptr, font->GetParserContext());

  // With the bytes in memory the same call succeeds, still without a source package to read from.
  info->m_pData.reset(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), info->m_pData.get());
  info->m_nDataSize = static_cast<unsigned>(bytes.size());
  ASSERT_EQ(0, editor->DoChangeForMove(param, var));
  const CUnicodeString moved = info->m_strFontFile;
  EXPECT_EQ(DKReplacePathInRes(CUnicodeString(L"/Doc_7/Res/Font_15.ttf"), var.m_strNewLoc), moved);
  // No save happens in between: the move itself hands the file to the target package, where it can
  // be read at once under its new location.
  EXPECT_EQ(bytes, Entry(moved));
  EXPECT_EQ(target, font->GetParserContext());
}

// Clusters go along the same way: from memory when built there, else from the source package.
TEST_F(FontSaveTest, MovedClustersTakeTheirFilesAlong) {
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = doc_->GetParserContext();
  __XPLPAGEMOVEVAR var;
  var.m_strNewLoc = L"/Doc_0/Moved/";
  const std::string bytes = "!IFC built in memory";
  CXPLImageFileCluster images;
  images.m_strBaseLoc = L"/Doc_3/Res/ImageFileCluster_6.ifc";
  // The cluster has no parser context, so the bytes in memory are the only source the move can
  // use.
  images.m_pData.reset(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), images.m_pData.get());
  images.m_nLength = static_cast<int64_t>(bytes.size());
  CXPLImageFileClusterEditor imagesEditor(&images);
  ASSERT_EQ(0, imagesEditor.DoChangeForMove(param, var));
  // Only the folder is exchanged; the file name, including the number of the source document's
  // cluster, is kept.
  EXPECT_STREQ(L"/Doc_0/Moved/ImageFileCluster_6.ifc", images.m_strBaseLoc.GetBuffer());
  EXPECT_EQ(bytes, Entry(images.m_strBaseLoc));

  // A cluster whose file cannot be read stays where it was.
  CXPLEmbeddedFontCluster fonts;
  // This cluster has no data in memory and no context, so neither of the two sources is available.
  fonts.m_strBaseLoc = L"/Doc_3/Res/EmbeddedFontCluster_4.efc";
  CXPLEmbeddedFontClusterUnitEditor fontsEditor(&fonts);
  EXPECT_NE(0, fontsEditor.DoChangeForMove(param, var));
  EXPECT_STREQ(L"/Doc_3/Res/EmbeddedFontCluster_4.efc", fonts.m_strBaseLoc.GetBuffer());
}

// A code replaced in a cluster font reaches the cluster file when it is written again: the
// font's map answers the new code with the old code's glyph, and the old code is gone.
TEST_F(FontSaveTest, ReplacedCodeReachesTheClusterFile) {
  std::string bytes;
  std::vector<unsigned char> ttf;
  ASSERT_NO_FATAL_FAILURE(MakeCluster(bytes, ttf));
  const CUnicodeString location(L"/Doc_0/Res/EmbeddedFontCluster_4.efc");
  // The file has to be in the package before the first replacement, because the editor works on
  // the cluster it reads from this location.
  Put(location, bytes);

  CXPLEmbeddedFontCluster cluster;
  cluster.SetID(4);
  cluster.m_strBaseLoc = location;
  cluster.SetParserContext(doc_->GetParserContext());
  auto* editor = dynamic_cast<CXPLEmbeddedFontClusterUnitEditor*>(cluster.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  // A code replaced by itself is found and accepted, but nothing changes, so the cluster is not
  // marked for writing.
  EXPECT_EQ(0, editor->ReplaceCharCode(1, 0x41, 0x41));
  EXPECT_FALSE(editor->IsClusterChanged());
  // The map holds only 0x41 and 0x42, so there is no entry for 0x43 to move to the new code.
  EXPECT_EQ(XPLR_EFCED_REPLACE_REFUSED, editor->ReplaceCharCode(1, 0x43, 0x61));
  ASSERT_EQ(0, editor->ReplaceCharCode(1, 0x41, 0x61));
  EXPECT_TRUE(editor->IsClusterChanged());
  // The same through a font of the cluster.
  CXPLFont font15;
  font15.m_pEmbeddedFont.reset(new __XPL_EMBEDDEDFONTINFO());
  // The font refers to the cluster without owning it. The cluster is declared earlier and so
  // outlives the font.
  font15.m_pEmbeddedFont->m_pCluster = &cluster;
  // The pair is the cluster's ID and the index of the font in it: cluster 4, font 1.
  font15.m_pEmbeddedFont->m_fileEx = {4, 1};
  CXPLFontUnitEditor fontEditor(&font15);
  // The change made through the font lands in the same cluster, so the single SaveEFC on the
  // cluster's editor writes both replacements.
  ASSERT_EQ(0, fontEditor.ReplaceCharCode(0x42, 0x62));
  ASSERT_EQ(0, editor->SaveEFC());

  const std::string stored = Entry(location);
  auto* back = new CEosDynamicMemoryStream();
  // The stream is filled in write mode and closed before it is given to Load.
  ASSERT_EQ(0, back->Open(DK_OPENMODE_WRITE));
  ASSERT_EQ(0, back->WriteData(reinterpret_cast<const unsigned char*>(stored.data()),
                               static_cast<long long>(stored.size())));
  back->Close();
  CXSLEmbeddedFontCluster read;
  ASSERT_EQ(0, read.Load(back));
  back->Destroy();
  ASSERT_EQ(1u, read.GetFontCount());
  DK_EFCFONT font;
  ASSERT_EQ(0, read.GetFont(1, font));
  // A replacement touches only the character map; the font program must come back with the same
  // length and the same bytes.
  ASSERT_EQ(ttf.size(), font.length);
  EXPECT_TRUE(std::equal(ttf.begin(), ttf.end(), font.data));
  std::map<uint32_t, uint32_t> codes;
  for (uint32_t i = 0; i < font.pairCount; ++i) codes[font.pairs[i].code] = font.pairs[i].glyph;
  // The glyphs stay and the codes move: 0x41 with glyph 36 is now 0x61, and 0x42 with glyph 37 is
  // now 0x62. Comparing whole maps also catches an old code left behind.
  EXPECT_EQ((std::map<uint32_t, uint32_t>{{0x61, 36}, {0x62, 37}}), codes);
}

// A code replaced through a font of a page's cluster reaches the package at the next save:
// the resource part writes the cluster again.
TEST_F(FontSaveTest, SaveWritesTheChangedClusterAgain) {
  std::string bytes;
  std::vector<unsigned char> ttf;
  ASSERT_NO_FATAL_FAILURE(MakeCluster(bytes, ttf));

  CXPLResourceCollection* list = nullptr;
  CXPLFont* font = nullptr;
  CXPLFontUnitEditor* editor = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddPageFont(L"DejaVu Sans", list, font, editor));
  auto* resources = dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj());
  CXPLSingleResource* part = list->GetResourceByIndex(0);
  // The cluster file is placed in the folder of the resource part that will hold the cluster.
  CUnicodeString location = XPLResBaseLoc(*part);
  location += L"EmbeddedFontCluster_1.efc";
  Put(location, bytes);
  auto* cluster = new CXPLEmbeddedFontCluster();
  // The ID is drawn from the document, so it cannot be assumed to be 1. The font's reference below
  // has to use GetID for that reason.
  cluster->SetID(doc_->GetParserContext()->AssignUnitID());
  cluster->m_strBaseLoc = location;
  cluster->SetParserContext(doc_->GetParserContext());
  // Registering the cluster with the page's resources is what lets the document's save reach it;
  // in the previous test the cluster stood alone and SaveEFC had to be called directly.
  ASSERT_EQ(0, resources->AddUnit(cluster, XPL_RES_EDITLVL_REGISTER, nullptr));
  font->m_pEmbeddedFont.reset(new __XPL_EMBEDDEDFONTINFO());
  font->m_pEmbeddedFont->m_pFont = font;
  font->m_pEmbeddedFont->m_pCluster = cluster;
  font->m_pEmbeddedFont->m_fileEx = {cluster->GetID(), 1};
  // The first save is the control: nothing has been replaced yet, so the stored cluster must stay
  // identical byte for byte.
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_EQ(bytes, Entry(location));

  ASSERT_EQ(0, dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj())->ReplaceCharCode(0x42, 0x62));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  const std::string stored = Entry(location);
  auto* back = new CEosDynamicMemoryStream();
  ASSERT_EQ(0, back->Open(DK_OPENMODE_WRITE));
  ASSERT_EQ(0, back->WriteData(reinterpret_cast<const unsigned char*>(stored.data()),
                               static_cast<long long>(stored.size())));
  back->Close();
  CXSLEmbeddedFontCluster read;
  ASSERT_EQ(0, read.Load(back));
  back->Destroy();
  DK_EFCFONT written;
  ASSERT_EQ(0, read.GetFont(1, written));
  std::map<uint32_t, uint32_t> codes;
  for (uint32_t i = 0; i < written.pairCount; ++i) codes[written.pairs[i].code] = written.pairs[i].glyph;
  // Only 0x42 was replaced, so 0x41 keeps glyph 36 while 0x62 now answers with glyph 37.
  EXPECT_EQ((std::map<uint32_t, uint32_t>{{0x41, 36}, {0x62, 37}}), codes);
  // Written once: the next save leaves the cluster as it is.
  auto* clusterEditor = dynamic_cast<CXPLEmbeddedFontClusterUnitEditor*>(cluster->GetEditorObj());
  ASSERT_NE(nullptr, clusterEditor);
  EXPECT_FALSE(clusterEditor->IsClusterChanged());
}

// With the font download on, pages of CJK text in a font known only by name are saved with a
// cluster holding the subset of the characters they use: fontTools (an independent reader)
// opens the font, and the cluster's map covers exactly those characters, one glyph each.
class FontDownloadTest : public FontSaveTest {
 protected:
  void SetUp() override {
    // Registered before the base SetUp runs, so the hook is in place by the time the package is
    // opened.
    XEKAddStartHook(XPLFontStartHook());  // the system faces fonts named only are found by
    FontSaveTest::SetUp();
    const std::string file =
        edit_test::Shell("fc-match -f '%{file}' 'WenQuanYi Micro Hei'");
    // fc-match answers with a substitute when the family is not installed, so the path is checked;
    // otherwise the tests would compare against a different font.
    ASSERT_NE(std::string::npos, file.find("wqy-microhei")) << file;
    // Ties the face name to the very file fc-match reported, the one the fontTools checks later
    // use as their reference.
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"WenQuanYi Micro Hei", ktvf_test::W(file).c_str()));
  }
  // Pages of CJK text in a name-only font marked for embedding; the characters they use.
  std::set<unsigned long> AddCJKPages() {
    // The function returns a value, so it cannot use ASSERT. It records failures with EXPECT and
    // returns early, and callers must check HasFailure before they trust the set.
    std::set<unsigned long> used;
    CXPLResourceCollection* docList = doc_->GetResourceCollection();
    EXPECT_NE(nullptr, docList);
    if (!docList) return used;
    // The font goes into the document's resources because text units on both pages refer to it.
    // The subset therefore has to gather characters across pages.
    auto* docRes = dynamic_cast<CXPLResourceCollectionFullEditor*>(docList->GetEditorObj());
    auto* font = dynamic_cast<CXPLFont*>(docRes->AddBaseUnit(XEK_UNIT_FONT));
    EXPECT_NE(nullptr, font);
    if (!font) return used;
    auto* fontEditor = dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj());
    EXPECT_EQ(0, fontEditor->SetFontName(L"WenQuanYi Micro Hei"));
    EXPECT_TRUE(fontEditor->SetForceEmbedded(true));
    EXPECT_TRUE(doc_->GetParserContext()->IsFontDownload());

    // The two strings have four and five characters and share one, so the set ends up with 4 + 5 -
    // 1 = 8 codes. The shared character checks that a code used on two pages is counted once.
    const wchar_t* kPages[] = {L"汉字测试", L"字体下载A"};
    for (const wchar_t* text : kPages) {
      for (const wchar_t* c = text; *c; ++c) used.insert(static_cast<unsigned long>(*c));
      IXEKPage* page = nullptr;
      EXPECT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, page));
      if (!page) return used;
      auto* pageEditor = dynamic_cast<CXPLPageEditor*>(CXPLPage::FromInterface(page)->GetEditorObj());
      auto* resources = dynamic_cast<CXPLResourceCollectionFullEditor*>(
          pageEditor->CreatResourceCollection()->GetEditorObj());
      auto* unit = dynamic_cast<CXPLText*>(resources->AddGraphicUnit(XEK_UNIT_TEXT));
      EXPECT_NE(nullptr, unit);
      if (!unit) return used;
      auto* textEditor = dynamic_cast<CXPLTextEditor*>(unit->GetEditorObj());
      EXPECT_EQ(0, textEditor->SetFont(font));
      textEditor->SetFontSize(50);
      XEK_TEXTCODE code;
      code.x = 100;
      code.y = 200;
      code.text = text;
      EXPECT_EQ(0, textEditor->AddTextCode(code));
      IXEKGraphicRef* ref = nullptr;
      // The text unit is so far only a resource of the page. The reference added to the body and
      // pointed at the unit is what puts the text on the page.
      EXPECT_EQ(0, pageEditor->AddBodyGraphicRef(ref));
      if (!ref) return used;
      auto* refEditor =
          static_cast<IXEKGraphicRefEditor*>(ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
      EXPECT_EQ(0, refEditor->SetGraphicUnit(unit));
    }
    return used;
  }
  // The location of the one cluster the save made in the document's last resource part.
  CUnicodeString SavedClusterLoc() {
    CXPLResourceCollection* docList = doc_->GetResourceCollection();
    // Takes the last part, at index count minus one, as the place where the save registers the
    // cluster it makes.
    CXPLSingleResource* part = docList->GetResourceByIndex(docList->GetResourceCount() - 1);
    CXPLUnitRegistry::UnitMap* clusters =
        part->GetUnitRegistry()->GetBaseMap(XEK_UNIT_EMBEDDEDFONTCLUSTER);
    EXPECT_NE(nullptr, clusters);
    if (!clusters) return CUnicodeString();
    // One cluster is expected although two pages use the font, since both share the same font
    // object.
    EXPECT_EQ(1u, clusters->size());
    // The registry hands out units by their base type; the cast relies on this map holding units
    // of the requested kind only.
    return static_cast<CXPLEmbeddedFontCluster*>(clusters->begin()->second)->m_strBaseLoc;
  }
  static void LoadCluster(const std::string& stored, CXSLEmbeddedFontCluster& read) {
    ASSERT_GT(stored.size(), 16u);
    auto* stream = new CEosDynamicMemoryStream();
    ASSERT_EQ(0, stream->Open(DK_OPENMODE_WRITE));
    ASSERT_EQ(0, stream->WriteData(reinterpret_cast<const unsigned char*>(stored.data()),
                                   static_cast<long long>(stored.size())));
    stream->Close();
    // An EXPECT, not an ASSERT, so that the stream is still destroyed when loading fails. Callers
    // go on using read after the stream is gone.
    EXPECT_EQ(0, read.Load(stream));
    stream->Destroy();
  }
};

// Checks the saved subset in two steps: first the cluster's map against the characters used, then
// the font program itself, glyph by glyph, against the system font.
TEST_F(FontDownloadTest, FontDownloadSubsetsTheCharactersThePagesUse) {
  const std::set<unsigned long> used = AddCJKPages();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  CXSLEmbeddedFontCluster read;
  LoadCluster(Entry(SavedClusterLoc()), read);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(1u, read.GetFontCount());
  DK_EFCFONT subset;
  ASSERT_EQ(0, read.GetFont(1, subset));
  std::set<unsigned long> codes;
  std::set<uint32_t> glyphs;
  for (uint32_t i = 0; i < subset.pairCount; ++i) {
    codes.insert(subset.pairs[i].code);
    glyphs.insert(subset.pairs[i].glyph);
  }
  // Equality in both directions: a missing character would leave text without a glyph, and an
  // extra one would mean the subset is larger than needed.
  EXPECT_EQ(used, codes);
  // With 8 characters there must be 8 different glyphs. This catches a map that covers every code
  // but sends several of them to the same glyph.
  EXPECT_EQ(used.size(), glyphs.size()) << "a glyph of its own per character";

  const std::string ttf = (work_ / "subset.ttf");
  {
    // The inner scope closes the file, so its content is complete before the Python process opens
    // it.
    std::ofstream out(ttf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(subset.data), subset.length);
  }
  // Every table decodes, and each character's glyph in the subset has the outline of that
  // character's glyph in the system font.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "sub = TTFont(sys.argv[1])\n"
      "for tag in sub.keys():\n"
      "    sub[tag]\n"
      "full = TTFont(sys.argv[2], fontNumber=0)\n"
      "cmap = full.getBestCmap()\n"
      "bad = []\n"
      "for pair in sys.argv[3:]:\n"
      "    code, gid = (int(v) for v in pair.split(':'))\n"
      "    a = sub['glyf'][sub.getGlyphOrder()[gid]]\n"
      "    b = full['glyf'][cmap[code]]\n"
      "    same = a.numberOfContours == b.numberOfContours and a.numberOfContours != 0\n"
      "    if same and a.numberOfContours > 0:\n"
      "        same = list(a.coordinates) == list(b.coordinates)\n"
      "    if not same: bad.append(hex(code))\n"
      "print('mismatched', ' '.join(bad))\n";
  // The temporary stream is closed at the end of this statement. The script counts a glyph without
  // contours as a mismatch; for composite glyphs, which have a negative contour count, it compares
  // only that count and not the coordinates.
  std::ofstream(work_ / "check.py") << script;
  std::string args;
  // Each pair is passed as decimal "code:glyph". The letter A, for example, starts with "65:",
  // followed by its glyph index in the subset rather than in the system font.
  for (uint32_t i = 0; i < subset.pairCount; ++i)
    args += " " + std::to_string(subset.pairs[i].code) + ":" + std::to_string(subset.pairs[i].glyph);
  const std::string system = edit_test::Shell("fc-match -f '%{file}' 'WenQuanYi Micro Hei'");
  int status = -1;
  const std::string report =
      edit_test::Shell("/usr/bin/python3 '" + (work_ / "check.py") + "' '" + ttf + "' '" + system +
                           "'" + args,
                       &status);
  ASSERT_EQ(0, status) << report;
  // Python's print puts a space between its two arguments even when the second is empty, hence the
  // space before the line end.
  EXPECT_EQ("mismatched \n", report);
}

// A save into another package writes the cluster the font download makes there, rather than
// looking for it in the package read.
TEST_F(FontDownloadTest, SaveAsWritesTheNewCluster) {
  const std::set<unsigned long> used = AddCJKPages();
  ASSERT_FALSE(HasFailure());
  // Set before the save so that Reopen and the reads after it go to the new package instead of the
  // one opened in SetUp.
  path_ = work_ / "saved_as.ktvf";
  ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(path_).c_str(), 0x102, 16));
  // The cluster's location is looked up only after reopening, so it comes from what was really
  // written and not from the model in memory.
  ASSERT_NE(nullptr, Reopen());
  CXSLEmbeddedFontCluster read;
  LoadCluster(Entry(SavedClusterLoc()), read);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(1u, read.GetFontCount());
  DK_EFCFONT subset;
  ASSERT_EQ(0, read.GetFont(1, subset));
  // Only the number of codes is compared here; which codes and which outlines they get is covered
  // by the subset test above.
  EXPECT_EQ(used.size(), subset.pairCount);
}

// An archival (subset 1) save embeds whole fonts: the cluster's font is the system face itself
// (taken out of its collection) and the cluster's map is that face's cmap, as fontTools reads
// both.
TEST_F(FontDownloadTest, ArchivalSaveEmbedsTheWholeFont) {
  // An archival package, saved again in place after the pages are added.
  CXPLKTVFFile* file = NewFile();
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
  path_ = work_ / "archival.ktvf";
  // The last argument is the subset, 1 here where the test above passes 16. The file is saved and
  // reopened before any text is added, so the later save in place runs on a package that already
  // has this subset.
  ASSERT_EQ(0, FileEditor(file)->SaveAs(ktvf_test::W(path_).c_str(), 0x102, 1));
  ASSERT_NE(nullptr, Reopen());
  const std::set<unsigned long> used = AddCJKPages();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  CXSLEmbeddedFontCluster read;
  LoadCluster(Entry(SavedClusterLoc()), read);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(1u, read.GetFontCount());
  DK_EFCFONT whole;
  ASSERT_EQ(0, read.GetFont(1, whole));
  const std::string ttf = work_ / "whole.ttf", pairs = work_ / "pairs.txt";
  {
    std::ofstream out(ttf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(whole.data), whole.length);
    std::ofstream list(pairs);
    for (uint32_t i = 0; i < whole.pairCount; ++i)
      list << whole.pairs[i].code << ' ' << whole.pairs[i].glyph << '\n';
  }
  // The map of a whole font holds many codes the pages do not use, so the sets cannot be equal.
  // Counting the entries that are in use gives 8 when each used character occurs exactly once.
  size_t covered = 0;
  for (uint32_t i = 0; i < whole.pairCount; ++i) covered += used.count(whole.pairs[i].code);
  EXPECT_EQ(used.size(), covered);

  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "font = TTFont(sys.argv[1])\n"
      "for tag in font.keys():\n"
      "    font[tag]\n"
      "full = TTFont(sys.argv[2], fontNumber=0)\n"
      "pairs = {}\n"
      "for line in open(sys.argv[3]):\n"
      "    code, gid = (int(v) for v in line.split())\n"
      "    pairs[code] = full.getGlyphOrder()[gid]\n"
      "print('glyphs', font['maxp'].numGlyphs == full['maxp'].numGlyphs)\n"
      "print('cmap', font.getBestCmap() == full.getBestCmap())\n"
      "print('map', pairs == full.getBestCmap())\n";
  // The cluster stores glyph indexes while getBestCmap gives glyph names, so the script turns each
  // index into a name through the system font's glyph order before it compares the maps.
  std::ofstream(work_ / "whole.py") << script;
  const std::string system = edit_test::Shell("fc-match -f '%{file}' 'WenQuanYi Micro Hei'");
  int status = -1;
  const std::string report = edit_test::Shell("/usr/bin/python3 '" + (work_ / "whole.py") + "' '" +
                                                  ttf + "' '" + system + "' '" + pairs + "'",
                                              &status);
  ASSERT_EQ(0, status) << report;
  // One line for each comparison: the number of glyphs, the cmap inside the embedded font, and the
  // map kept in the cluster beside it.
  EXPECT_EQ("glyphs True\ncmap True\nmap True\n", report);
}

// A font marked for embedding turns the document's font download on; the save then runs with
// a font downloader for it.
TEST_F(FontSaveTest, SaveWithTheFontDownloadOn) {
  CXPLResourceCollection* list = nullptr;
  CXPLFont* font = nullptr;
  CXPLFontUnitEditor* editor = nullptr;
  // This test runs on the plain save fixture, without the start hook and the registered face name
  // that FontDownloadTest sets up.
  ASSERT_NO_FATAL_FAILURE(AddPageFont(L"WenQuanYi Zen Hei", list, font, editor));
  EXPECT_TRUE(editor->SetForceEmbedded(true));
  EXPECT_TRUE(doc_->GetParserContext()->IsFontDownload());
  // The font is not used by any text on the page. The save has to succeed all the same, and only
  // its result code is checked.
  EXPECT_EQ(0, DocEditor(doc_)->Save(true));
}

}  // namespace
