// Fonts read from a resource part of a real package by the part parser: registration with
// the document's engine, an embedded font file loaded from the package, a font without a
// name dropped, and a width table whose default vertical metrics survive parse, write and
// parse again.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/model/font/font_engine_testutil.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <memory>
#include <string>

namespace {

// Font 901 carries widths, 902 has an empty FontName, and 903 names a font file that SetUp stores
// beside this part. The Widths text is already in the form the writer produces, including the
// space before the closing bracket, so the test can compare it unchanged after writing it back.
const char kPart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Res BaseLoc=\"\"><Fonts>"
    "<Font ID=\"901\" FontName=\"Arial\">"
    "<WidthTable DefaultWidth=\"800\" DefaultVMetrics=\"[-900 1100]\">"
    "<Widths>[32 [250 300] 40 42 500 ]</Widths></WidthTable></Font>"
    "<Font ID=\"902\" FontName=\"\"/>"
    "<Font ID=\"903\" FontName=\"Qx Vert\"><EmbeddedFont><Base FontName=\"Qx Vert\"/>"
    "<FontFile>qxvert.ttf</FontFile></EmbeddedFont></Font>"
    "</Fonts></Res>";

class FontParse : public ktvf_test::Engine {
 protected:
  // The hook goes in before the base SetUp, the same order FontEngineTest keeps ahead of
  // XEK_Initialize. The ASSERT on CXPLFontEngineImpl::Of further down stops the test early if the
  // document's context ended up without a font engine.
  void SetUp() override {
    XEKAddStartHook(XPLFontStartHook());
    ktvf_test::Engine::SetUp();
    // Arial and SimSun are mapped to font files at known paths, so font 901 loads on a machine
    // that has neither face installed.
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"Arial", fontengine_test::W(fontengine_test::kDejaVu).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"SimSun", fontengine_test::W(fontengine_test::kZenHei).c_str()));
    file_ = OpenFile("v12_full.ktvf");
    ASSERT_NE(nullptr, file_);
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    CXPLParserContext* context = doc_->GetParserContext();
    ASSERT_NE(nullptr, CXPLFontEngineImpl::Of(context));
    // The first call to Fonts() runs the generator script and keeps the result in a static, so
    // later tests in the same process reuse the folder.
    const std::string font = qx::test::ReadFile(fontengine_test::Fonts().folder + "/qxvert.ttf");
    ASSERT_FALSE(font.empty());
    IEosContainer* c = context->SourceContainer();
    // The folder has to be the one the test gives to CXPLResourceCollection, because the part
    // names the file as plain "qxvert.ttf".
    ASSERT_EQ(0, c->InsertFile(L"/Doc_1/Res/qxvert.ttf", reinterpret_cast<const unsigned char*>(font.data()),
                               static_cast<long long>(font.size()), nullptr, 0, false));
    // One byte less than the array, so the terminating NUL does not follow </Res> in the stored
    // part.
    ASSERT_EQ(0, c->InsertFile(L"/Doc_1/Res/Fonts.xml", reinterpret_cast<const unsigned char*>(kPart),
                               static_cast<long long>(sizeof kPart - 1), nullptr, 0, false));
  }
  // The units were built on doc_, so they go before the file, and the file goes before the engine.
  // GoogleTest calls TearDown even after a fatal failure in SetUp, hence the null check on file_.
  void TearDown() override {
    fonts_.reset();
    if (file_) XEK_DestroyKTVFFile(file_);
    ktvf_test::Engine::TearDown();
  }
  // Gives null both for an ID with no unit and for a unit that is not a CXPLFont, since
  // dynamic_cast passes null through.
  CXPLFont* Font(long id) {
    return dynamic_cast<CXPLFont*>(XPLLookUpBaseUnit(fonts_.get(), id, XEK_UNIT_FONT));
  }

  CXPLKTVFFile* file_ = nullptr;
  // Borrowed from file_ and not freed by the fixture; it must not be used once file_ is destroyed.
  CXPLDocument* doc_ = nullptr;
  std::unique_ptr<CXPLResourceCollection> fonts_;
};

}  // namespace

TEST_F(FontParse, PartFontsRegisterLoadAndKeepTheirWidths) {
  std::vector<CUnicodeString> locs{CUnicodeString(L"/Doc_1/Res/Fonts.xml")};
  fonts_.reset(new CXPLResourceCollection(doc_, CUnicodeString(L"/Doc_1/Res/"), nullptr));
  ASSERT_EQ(0, fonts_->Parse(&locs));
  CXPLFont* arial = Font(901);
  CXPLFont* embedded = Font(903);
  ASSERT_NE(nullptr, arial);
  ASSERT_NE(nullptr, embedded);
  EXPECT_EQ(nullptr, Font(902));  // no name: dropped
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(doc_->GetParserContext());
  {
    // The write lock covers loading and the queries that follow; the braces end it before the
    // width table checks, which do not use the engine.
    CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
    __DK_FONT a, v;
    arial->GetDKFont(a);
    embedded->GetDKFont(v);
    // GetDKFont leaves the size alone, so the caller has to choose one before loading.
    a.m_dSize = v.m_dSize = 10;
    EXPECT_TRUE(v.m_bEmbedded && v.m_bEmbeddedAsFile);
    ASSERT_EQ(0, engine->LoadFont(a));
    // Missing faces are tracked by font ID, so this asks about 901 as the part numbers it, not
    // about the face name.
    EXPECT_FALSE(engine->IsMissing(901));
    ASSERT_EQ(0, engine->LoadFont(v));
    EXPECT_FALSE(engine->IsMissing(903));
    EXPECT_TRUE(engine->HasVertical(v));
    bool substituted = false;
    // U+3001 is the ideographic comma, which has a separate form in vertical text. The flag tells
    // a substituted glyph from the ordinary one, so both the index and the flag are checked.
    EXPECT_EQ(5u, engine->GetVerticalGlyphIndex(v, 0x3001, substituted));
    EXPECT_TRUE(substituted);
  }

  // Still owned by the font, which lives in fonts_; the pointer is good until TearDown resets the
  // collection.
  CXPLFontWidthTable* table = arial->m_pWidthTable.get();
  ASSERT_NE(nullptr, table);
  // At a scale of 1000 the table's numbers come back unchanged: 32 takes the first list entry, 41
  // lies inside the range 40 to 42, and 34 is covered by neither and gets DefaultWidth.
  EXPECT_DOUBLE_EQ(250, table->GetCharWidthH(32, 1000));
  EXPECT_DOUBLE_EQ(500, table->GetCharWidthH(41, 1000));
  EXPECT_DOUBLE_EQ(800, table->GetCharWidthH(34, 1000));
  double adv = 0, x = 0, y = 0;
  // Code 65 has no vertical entry, so the defaults answer: advance 1100 and y -900 from
  // DefaultVMetrics, and x as half the default width, 800 / 2 = 400.
  table->GetCharWidthV(65, 1000, adv, x, y);
  EXPECT_EQ(1100, adv);
  EXPECT_EQ(400, x);
  EXPECT_EQ(-900, y);

  // Written back, the table carries its default vertical metrics again.
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  {
    // The writer is destroyed at the closing brace, before the stream is reopened for reading. The
    // stream itself is released through Destroy, not by the writer.
    std::unique_ptr<IEosXMLSAXWriter> writer(IEosXMLSAXWriter::CreateXMLSAXWriter(stream, L"/a.xml"));
    XMLSAXDocumentParam param;
    ASSERT_EQ(0, writer->WriteStartDocument(&param));
    writer->WriteStartElement(L"WidthTable");
    // Write adds attributes as well as child elements, so it has to come straight after
    // WriteStartElement, while the start tag can still take them.
    ASSERT_EQ(0, table->Write(writer.get(), 16, 0x102));
    writer->WriteEndElement(L"WidthTable");
    writer->WriteEndDocument();
  }
  std::string out;
  ASSERT_EQ(0, stream->Open(DK_OPENMODE_READ));
  out.resize(static_cast<size_t>(stream->GetLength()));
  long long got = 0;
  stream->GetData(reinterpret_cast<unsigned char*>(&out[0]), static_cast<long long>(out.size()), got);
  stream->Close();
  stream->Destroy();
  EXPECT_NE(std::string::npos, out.find("DefaultVMetrics=\"[-900 1100]\"")) << out;
  EXPECT_NE(std::string::npos, out.find("DefaultWidth=\"800\"")) << out;
  EXPECT_NE(std::string::npos, out.find("<Widths>[32 [250 300] 40 42 500 ]</Widths>")) << out;
}

// Each document's fallback is its own: a second document of the same package keeps the
// starting faces while the first changes its Latin one.
TEST_F(FontParse, DefaultFacesBelongToOneDocument) {
  // A separate file object gives a document with its own state, though both read the same package.
  CXPLKTVFFile* other = OpenFile("v12_full.ktvf");
  ASSERT_NE(nullptr, other);
  IXEKDoc* second = nullptr;
  ASSERT_EQ(0, other->OpenDoc(second, 0));
  IXEKDoc* first = doc_;
  ASSERT_NE(nullptr, first->GetDefaultFontFaceName(0));
  // Copied into a string, so the later comparison does not depend on a pointer obtained before the
  // setter ran.
  const std::wstring before = first->GetDefaultFontFaceName(0);

  // SimSun was registered in SetUp, so the change is accepted; the unknown face below gets the
  // same return code, and only the getter shows the difference.
  EXPECT_EQ(0, first->SetDefaultFontFaceName(L"SimSun", 0));
  EXPECT_EQ(std::wstring(L"SimSun"), first->GetDefaultFontFaceName(0));
  EXPECT_EQ(before, second->GetDefaultFontFaceName(0));
  // A face the catalogue does not know changes nothing, and still answers 0.
  EXPECT_EQ(0, first->SetDefaultFontFaceName(L"No Such Face", 0));
  EXPECT_EQ(std::wstring(L"SimSun"), first->GetDefaultFontFaceName(0));
  // TearDown destroys file_ alone, so the test has to close this one itself.
  XEK_DestroyKTVFFile(other);
}

// The toolkit is made on the first request, answered again after, and freed with the document.
TEST_F(FontParse, DocumentAnswersItsToolkit) {
  void* toolkit = doc_->QueryInterface(XEK_IID_IXEKDocumentToolkit);
  ASSERT_NE(nullptr, toolkit);
  EXPECT_EQ(toolkit, doc_->QueryInterface(XEK_IID_IXEKDocumentToolkit));
  // The cast comes before the comparison with void* because an interface base may sit at a
  // different address from the whole object.
  EXPECT_EQ(static_cast<IXEKDocumentToolkit*>(doc_->GetToolkit()), toolkit);
}
