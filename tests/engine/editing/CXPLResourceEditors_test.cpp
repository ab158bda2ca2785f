// The resource editors on pages of a copied fixture package: a new page's first resource
// part, the order collections are written in, removal with its data files at the next save
// (only the part's own files that nobody else names), units that references still hold, and
// adds that fail.
#include "engine/editing/CXPLResourceEditors.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/page/text/CXPLText.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/support/filesizelimit.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using edit_test::EditingTest;

namespace {

std::string Narrow(const CUnicodeString& s) {
  return std::string(s.GetBuffer(), s.GetBuffer() + s.Length());
}

class ResourceEditorsTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    // A new file first, as the converter starts: it loads the engine's schemas.
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
    ASSERT_NE(nullptr, Open("big.ktvf"));
  }

  CXPLPage* AddPage() {
    IXEKPage* out = nullptr;
    EXPECT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, out));
    return dynamic_cast<CXPLPage*>(out);
  }
  static CXPLResourceCollectionFullEditor* Resources(CXPLPage* page) {
    auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
    CXPLResourceCollection* list = pageEditor ? pageEditor->CreatResourceCollection() : nullptr;
    return list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
  }
  static CXPLResourceCollection* ListOf(CXPLResourceCollectionFullEditor* editor) {
    return dynamic_cast<CXPLResourceCollection*>(static_cast<IXEKResourceCollection*>(
        editor->QueryInterface(XEK_IID_IXEKResourceCollection)));
  }
  static CXPLSingleResourceFullEditor* PartEditor(CXPLSingleResource* part) {
    return part ? dynamic_cast<CXPLSingleResourceFullEditor*>(part->GetEditorObj()) : nullptr;
  }
  static std::string PartXML(CXPLSingleResourceFullEditor* editor, long* rc) {
    auto* stream = new CEosDynamicMemoryStream();
    *rc = editor->SaveToXML(stream, 16, 0x102);
    std::string out = edit_test::StreamText(stream);
    stream->Destroy();
    return out;
  }
  /// A font of the page's resources embedded from a data file at location (made by the first
  /// call when the page has no resource part yet).
  static CXPLFont* AddFont(CXPLResourceCollectionFullEditor* resources, const wchar_t* location) {
    auto* font = dynamic_cast<CXPLFont*>(resources->AddBaseUnit(XEK_UNIT_FONT));
    auto* editor = font ? dynamic_cast<CXPLFontEditor*>(font->GetEditorObj()) : nullptr;
    if (!editor || editor->SetFontName(L"DejaVu Sans") != 0 ||
        editor->ConvertToEmbeddedFont() != 0)
      return nullptr;
    font->m_pEmbeddedFont->m_strFontFile = location;
    return font;
  }
};

// The converter's road: the first unit of a new page makes "Res_1.xml" beside the page's
// content, with its data files under "Res".
TEST_F(ResourceEditorsTest, NewPagesFirstUnitMakesItsResourcePart) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLResourceCollectionFullEditor* resources = Resources(page);
  ASSERT_NE(nullptr, resources);
  IXEKBaseUnit* unit = resources->AddBaseUnit(XEK_UNIT_DRAWPARAM);
  ASSERT_NE(nullptr, unit);
  EXPECT_GT(unit->GetID(), 0);
  auto* list = ListOf(resources);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1u, list->GetResourceCount());
  CXPLSingleResource* part = list->GetResourceByIndex(0);
  const std::string location = Narrow(part->m_strLocation);
  EXPECT_NE(std::string::npos, location.rfind("/Res_1.xml")) << location;
  long rc = -1;
  const std::string xml = PartXML(PartEditor(part), &rc);
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, xml.find("<Res BaseLoc=\"Res\"")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<DrawParams><DrawParam")) << xml;
  // A kind the creating calls do not make answers none and adds nothing.
  EXPECT_EQ(nullptr, resources->AddControl(XEK_CONTROL_RADIO));
  EXPECT_EQ(nullptr, resources->AddGraphicUnit(XEK_UNIT_FONT));
  EXPECT_EQ(1u, list->GetResourceCount());
}

// Whatever the order of adding, draw parameters come before fonts and fonts before images.
TEST_F(ResourceEditorsTest, CollectionsAreWrittenInTheFixedOrder) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLResourceCollectionFullEditor* resources = Resources(page);
  ASSERT_NE(nullptr, resources);
  // An image is written with its picture's location (the file is read only at a save).
  auto addImage = [&] {
    auto* image = dynamic_cast<CXPLImage*>(resources->AddGraphicUnit(XEK_UNIT_IMAGE));
    auto* editor = image ? dynamic_cast<CXPLImageEditor*>(image->GetEditorObj()) : nullptr;
    return editor && editor->SetImage(L"/nowhere/picture.png") == 0;
  };
  ASSERT_TRUE(addImage());
  IXEKBaseUnit* font = resources->AddBaseUnit(XEK_UNIT_FONT);
  ASSERT_NE(nullptr, font);
  ASSERT_NE(nullptr, resources->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  ASSERT_TRUE(addImage());
  CXPLSingleResource* part = nullptr;
  for (CXPLObject* at = dynamic_cast<CXPLBaseUnit*>(font)->GetParent(); at; at = at->GetParent())
    if ((part = dynamic_cast<CXPLSingleResource*>(at))) break;
  ASSERT_NE(nullptr, part);
  CXPLSingleResourceFullEditor* editor = PartEditor(part);
  editor->RegularizeCollections();
  std::vector<XEK_UNIT_TYPE> kinds;
  for (const auto& list : part->m_pCollections) kinds.push_back(list->GetUnitType());
  EXPECT_EQ((std::vector<XEK_UNIT_TYPE>{XEK_UNIT_DRAWPARAM, XEK_UNIT_FONT, XEK_UNIT_IMAGE}), kinds);
  EXPECT_EQ(2u, part->m_pCollections[2]->GetUnitCount());

  // The font's own editor writes with the font editors; without it the part stops at 8.
  ASSERT_EQ(1, resources->RemoveUnitByID(XEK_UNIT_FONT, font->GetID()));
  long rc = -1;
  const std::string xml = PartXML(editor, &rc);
  EXPECT_EQ(0, rc);
  const size_t params = xml.find("<DrawParams>"), images = xml.find("<Images>");
  ASSERT_NE(std::string::npos, params) << xml;
  ASSERT_NE(std::string::npos, images) << xml;
  EXPECT_LT(params, images) << xml;
  EXPECT_EQ(std::string::npos, xml.find("<Fonts")) << xml;
}

// Removed units' data files go at the next save into the own package, but only the part's
// own files that no other unit names; level 1 only unregisters.
TEST_F(ResourceEditorsTest, RemovedDataFilesGoAtTheNextSave) {
  struct Case {
    const char* name;
    const wchar_t* file;  // under the part's base folder when relative
    int level;
    bool shared;          // a second font names the same file
    bool gone;
  };
  const Case kCases[] = {
      {"own font file at level 0", L"Font_1.ttf", 0, false, true},
      {"level 1", L"Font_1.ttf", 1, false, false},
      {"shared file", L"Font_1.ttf", 0, true, false},
      {"main entry", L"/__main.xml", 0, false, false},
      {"outside the base folder", L"/Doc_0/Keep.ttf", 0, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPage* page = AddPage();
    ASSERT_NE(nullptr, page);
    CXPLResourceCollectionFullEditor* resources = Resources(page);
    ASSERT_NE(nullptr, resources);
    CXPLFont* font = AddFont(resources, L"");
    ASSERT_NE(nullptr, font);
    auto* list = ListOf(resources);
    CXPLSingleResource* part = list->GetResourceByIndex(0);
    CUnicodeString location = c.file;
    if (c.file[0] != L'/') {
      location = XPLResBaseLoc(*part);
      location += c.file;
    }
    font->m_pEmbeddedFont->m_strFontFile = location;
    if (c.shared) { ASSERT_NE(nullptr, AddFont(resources, location.GetBuffer())); }
    if (c.file[0] != L'/' || c.file[1] == L'D') Put(location, "font bytes");
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    const std::string stored = Entry(location);
    ASSERT_NE("<none>", stored);

    ASSERT_EQ(1, resources->RemoveUnit(XEK_UNIT_FONT, font->GetID(), c.level, true));
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    if (c.gone) {
      EXPECT_EQ("<none>", Entry(location));
    } else {
      EXPECT_EQ(stored, Entry(location));
    }
  }
  // The package still opens, and the independent checker finds it whole.
  ASSERT_NE(nullptr, Reopen());
  int status = -1;
  const std::string report = edit_test::PkgCheck("verify '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
}

// Two references (a clone shares its unit) hold the unit: removing it is refused while any
// holds it, and both still find it.
TEST_F(ResourceEditorsTest, UnitAReferenceHoldsIsNotRemoved) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLResourceCollectionFullEditor* resources = Resources(page);
  IXEKBaseUnit* unit = resources->AddGraphicUnit(XEK_UNIT_IMAGE);
  ASSERT_NE(nullptr, unit);
  auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  const long block = page->m_pContent->m_pLayers[0]->GetPageBlockByIndex(0)->GetID();
  CXPLGraphicRef* refs[2] = {nullptr, nullptr};
  for (CXPLGraphicRef*& ref : refs) {
    IXEKGraphicRef* made = nullptr;
    ASSERT_EQ(0, pageEditor->InsertGraphicRefToPageBlock(0, block, made, nullptr));
    ref = CXPLGraphicRef::FromInterface(made);
    ref->m_nRefID = unit->GetID();
  }
  EXPECT_EQ(XPLR_RSED_UNITINUSE, resources->RemoveUnitByID(XEK_UNIT_IMAGE, unit->GetID()));
  auto* held = ListOf(resources);
  EXPECT_EQ(unit, static_cast<IXEKBaseUnit*>(
                      XPLLookUpBaseUnit(held, unit->GetID(), XEK_UNIT_IMAGE)));
  // The page removing one reference with its unit leaves the unit to the other.
  const long id = unit->GetID();
  EXPECT_NE(0, pageEditor->RemoveGraphicRefByID(refs[0]->GetID(), true));
  EXPECT_NE(nullptr, XPLLookUpBaseUnit(held, id, XEK_UNIT_IMAGE));
  ASSERT_EQ(0, pageEditor->RemoveGraphicRefByID(refs[1]->GetID(), true));
  EXPECT_EQ(nullptr, XPLLookUpBaseUnit(held, id, XEK_UNIT_IMAGE));
  EXPECT_EQ(0, resources->RemoveUnitByID(XEK_UNIT_IMAGE, id));  // gone: nothing to remove
}

// The use count guards destruction only: a detach that keeps the unit alive for the caller
// (a reference moving to another page) goes through while a reference holds it.
TEST_F(ResourceEditorsTest, DetachingAHeldUnitIsNotRefused) {
  struct Case {
    const char* name;
    bool destroy;
    long expect;
  };
  const Case kCases[] = {
      {"destroying", true, XPLR_RSED_UNITINUSE},
      {"detaching", false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPage* page = AddPage();
    ASSERT_NE(nullptr, page);
    CXPLResourceCollectionFullEditor* resources = Resources(page);
    auto* unit = dynamic_cast<CXPLGraphicUnit*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
    ASSERT_NE(nullptr, unit);
    auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
    IXEKGraphicRef* made = nullptr;
    ASSERT_EQ(0, pageEditor->AddBodyGraphicRef(made));
    CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(made);
    ASSERT_EQ(0, dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj())->SetGraphicUnit(unit));
    EXPECT_EQ(c.expect, resources->RemoveUnit(XEK_UNIT_PATH, unit->GetID(),
                                              XPL_RES_EDITLVL_REGISTER, c.destroy));
    if (!c.destroy) {
      // What the page's erase does for a move: the reference stays, the unit leaves the page.
      ASSERT_EQ(0, resources->AddUnit(unit, XPL_RES_EDITLVL_REGISTER, nullptr));
      EXPECT_EQ(0, pageEditor->EraseGraphicRef(ref->GetID(), true));
      auto* held = ListOf(resources);
      EXPECT_EQ(nullptr, XPLLookUpBaseUnit(held, unit->GetID(), XEK_UNIT_PATH));
      ASSERT_EQ(0, resources->AddUnit(unit, XPL_RES_EDITLVL_REGISTER, nullptr));  // the page's again
    }
  }
}

// A unit whose add fails is destroyed and none is handed out (LeakSanitizer checks the rest).
TEST_F(ResourceEditorsTest, FailedAddsFreeTheirUnits) {
  CXPLParserContext bare(L"");  // no road map, no ids
  CXPLResourceCollection list(nullptr, CUnicodeString(L"/Doc_0/Page_9/"), nullptr);
  list.SetParserContext(&bare);
  auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(list.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(nullptr, editor->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  EXPECT_EQ(nullptr, editor->AddGraphicUnit(XEK_UNIT_PATH));
  EXPECT_EQ(nullptr, editor->AddControl(XEK_CONTROL_BUTTON));
  EXPECT_EQ(0u, list.GetResourceCount());

  // A part refuses an id it holds already, and frees the second unit.
  CXPLPage* page = AddPage();
  CXPLResourceCollectionFullEditor* resources = Resources(page);
  IXEKBaseUnit* first = resources->AddBaseUnit(XEK_UNIT_DRAWPARAM);
  ASSERT_NE(nullptr, first);
  auto* twin = new CXPLDrawParam();
  twin->SetID(first->GetID());
  EXPECT_NE(0, resources->AddUnit(twin, XPL_RES_EDITLVL_OWN, nullptr));
  // Added and removed again, at both levels.
  for (int level : {0, 1}) {
    IXEKBaseUnit* added = resources->AddGraphicUnit(XEK_UNIT_PATH);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(1, resources->RemoveUnit(XEK_UNIT_PATH, added->GetID(), level, true));
  }
}

}  // namespace

namespace {

// A save into another package copies every unit's data file; one that cannot be read fails
// the copy instead of leaving the target without it.
TEST_F(ResourceEditorsTest, DataFileCopyPassesTheFirstFailureOn) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLResourceCollectionFullEditor* resources = Resources(page);
  CXPLFont* font = AddFont(resources, L"");
  ASSERT_NE(nullptr, font);
  auto* list = ListOf(resources);
  CXPLSingleResource* part = list->GetResourceByIndex(0);
  CUnicodeString location = XPLResBaseLoc(*part);
  location += L"Font_1.ttf";
  font->m_pEmbeddedFont->m_strFontFile = location;
  std::unique_ptr<IEosContainer> target = NewPackage("target.ktvf");
  ASSERT_NE(nullptr, target);
  Context()->SetDestContainer(target.get());
  CXPLSingleResourceFullEditor* editor = PartEditor(part);
  EXPECT_NE(0, editor->SaveDependices(16, 0x102));  // nothing stored there yet
  Context()->SetDestContainer(nullptr);
  Put(location, "font bytes");  // into the own package, which the copy reads
  Context()->SetDestContainer(target.get());
  EXPECT_EQ(0, editor->SaveDependices(16, 0x102));
  EXPECT_EQ("font bytes", Entry(target.get(), location));
  Context()->SetDestContainer(nullptr);
}

}  // namespace

namespace {

// What a part writes reads back through the part's own reader and writes again byte for byte.
TEST_F(ResourceEditorsTest, WrittenPartReadsBackAndWritesTheSame) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  const unsigned n = doc_->GetPageCount();
  CXPLResourceCollectionFullEditor* resources = Resources(page);
  ASSERT_NE(nullptr, resources->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  auto* font = dynamic_cast<CXPLFont*>(resources->AddBaseUnit(XEK_UNIT_FONT));
  ASSERT_NE(nullptr, font);
  ASSERT_EQ(0, dynamic_cast<CXPLFontEditor*>(font->GetEditorObj())->SetFontName(L"DejaVu Sans"));
  auto* list = ListOf(resources);
  const CUnicodeString location = list->GetResourceByIndex(0)->m_strLocation;
  long rc = -1;
  const std::string written = PartXML(PartEditor(list->GetResourceByIndex(0)), &rc);
  ASSERT_EQ(0, rc);
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  const std::string text = edit_test::PartText(path_, Narrow(location), work_.path());
  EXPECT_NE(std::string::npos, text.find("BaseLoc=\"Res\"")) << text;
  EXPECT_NE(std::string::npos, text.find("<DrawParams>")) << text;
  EXPECT_LT(text.find("<DrawParams>"), text.find("<Fonts>")) << text;

  ASSERT_NE(nullptr, Reopen());
  ASSERT_NE(nullptr, doc_->GetPage(n));  // reads the page's resource parts
  CXPLResourceCollection* read = doc_->GetPageResources(n);
  ASSERT_NE(nullptr, read);
  ASSERT_EQ(1u, read->GetResourceCount());
  CXPLSingleResource* part = read->GetResourceByIndex(0);
  EXPECT_EQ(2u, part->GetUnitRegistry()->AllUnits().size());
  EXPECT_EQ(written, PartXML(PartEditor(part), &rc));
  EXPECT_EQ(0, rc);
  doc_->ReleasePage(n);
}

}  // namespace

namespace {

// The parts of another list are copied with their units' files under new folders beside this
// list; the source keeps its parts, units and files, and a part that cannot be copied adds
// nothing.
TEST_F(ResourceEditorsTest, CopyCopiesTheParts) {
  struct Case {
    const char* name;
    int parts;       // parts of the source, each with one embedded font
    bool stored;     // the fonts' files are in the package
    bool nullSource;
    long expect;
    unsigned taken;
  };
  const Case kCases[] = {
      {"null source", 0, false, true, DKR_INVALIDARG, 0},
      {"empty source", 0, false, false, 0, 0},
      {"two parts with their files", 2, true, false, 0, 2},
      {"a file that cannot be read", 1, false, false, -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPage* from = AddPage();
    CXPLPage* to = AddPage();
    ASSERT_NE(nullptr, from);
    ASSERT_NE(nullptr, to);
    CXPLResourceCollectionFullEditor* source = Resources(from);
    CXPLResourceCollectionFullEditor* target = Resources(to);
    auto* sourceList = ListOf(source);
    auto* targetList = ListOf(target);
    std::vector<CXPLFont*> fonts;
    std::vector<std::string> bytes;
    for (int i = 0; i < c.parts; ++i) {
      IXEKResource* added = nullptr;
      ASSERT_EQ(0, source->AddResource(added));
      auto* part = static_cast<CXPLSingleResource*>(added);
      CXPLFont* font = AddFont(source, L"");
      ASSERT_NE(nullptr, font);
      CUnicodeString location = XPLResBaseLoc(*part);
      location += L"Font_";
      location += CUnicodeString(std::to_wstring(font->GetID()).c_str());
      location += L".ttf";
      font->m_pEmbeddedFont->m_strFontFile = location;
      bytes.push_back("font bytes " + std::to_string(i));
      if (c.stored) Put(location, bytes.back());
      fonts.push_back(font);
    }
    __XPLPAGEMOVEPARAM param;
    param.m_pTargetContext = Context();
    EXPECT_EQ(0, target->Copy(targetList, param));  // its own pages see it already
    EXPECT_EQ(0u, targetList->GetResourceCount());
    const long rc = target->Copy(c.nullSource ? nullptr : sourceList, param);
    if (c.expect < 0) {
      EXPECT_NE(0, rc);
    } else {
      EXPECT_EQ(c.expect, rc);
    }
    ASSERT_EQ(c.taken, targetList->GetResourceCount());
    ASSERT_EQ(static_cast<unsigned>(c.parts), sourceList->GetResourceCount());
    const std::string folder = Narrow(targetList->GetBaseLoc());
    std::set<std::string> bases;
    for (unsigned i = 0; i < c.taken; ++i) {
      CXPLSingleResource* part = targetList->GetResourceByIndex(i);
      EXPECT_EQ(targetList, part->GetParent());
      EXPECT_EQ(0u, Narrow(part->m_strLocation).rfind(folder, 0)) << Narrow(part->m_strLocation);
      const std::string base = Narrow(XPLResBaseLoc(*part));
      EXPECT_EQ(0u, base.rfind(folder, 0)) << base;
      bases.insert(base);
      // A font of its own, whose file went under the part's new folder, byte for byte; the
      // source's font and file stay as they were.
      auto* copy = dynamic_cast<CXPLFont*>(
          XPLLocalLookUpBaseUnit(part, fonts[i]->GetID(), XEK_UNIT_FONT));
      ASSERT_NE(nullptr, copy);
      EXPECT_NE(fonts[i], copy);
      ASSERT_NE(nullptr, copy->m_pEmbeddedFont);
      const CUnicodeString file = copy->m_pEmbeddedFont->m_strFontFile;
      EXPECT_EQ(0u, Narrow(file).rfind(base, 0)) << Narrow(file);
      EXPECT_EQ(bytes[i], Entry(file));
      CXPLSingleResource* sourcePart = sourceList->GetResourceByIndex(i);
      EXPECT_EQ(fonts[i], XPLLocalLookUpBaseUnit(sourcePart, fonts[i]->GetID(), XEK_UNIT_FONT));
      EXPECT_EQ(0u, Narrow(fonts[i]->m_pEmbeddedFont->m_strFontFile)
                        .rfind(Narrow(XPLResBaseLoc(*sourcePart)), 0));
    }
    EXPECT_EQ(c.taken, bases.size()) << "each part its own folder";
  }
  // What was taken over is written with this package's parts and reads back.
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
}

}  // namespace

namespace {

// A part read from text beside another, as the package's read makes it.
std::unique_ptr<CXPLSingleResource> ReadPartText(const std::string& xml,
                                                 CXPLSingleResource& beside) {
  CXPLParserContext* context = beside.GetParserContext();
  std::unique_ptr<CXPLSingleResource> part(
      XPLNewSingleResource(beside.GetParent(), beside.m_strLocation, beside.GetParentResource()));
  if (!part || !context) return nullptr;
  part->SetParserContext(context);
  auto* stream = new CEosDynamicMemoryStream();
  long rc = stream->Open(DK_OPENMODE_WRITE);
  if (rc == 0)
    rc = stream->WriteData(reinterpret_cast<const unsigned char*>(xml.data()),
                           static_cast<long long>(xml.size()));
  stream->Close();
  CXPLParserSAXHandler handler(context->ParserTrees()->GetResourceParserTree(), part.get(),
                               nullptr);
  CExpatSAXReader reader;
  reader.SetContentHandler(&handler);
  reader.SetErrorHandler(&handler);
  if (rc == 0) rc = stream->Open(DK_OPENMODE_READ);
  if (rc == 0) rc = reader.Parse(stream);
  stream->Close();
  stream->Destroy();
  if (rc != 0 || handler.Failure() != 0) return nullptr;
  part->m_strBaseLoc = XPLResBaseLoc(*part);
  return part;
}

// Texts of every feature the writer puts down (clusters with glyphs and advances, kernings,
// runs that keep or move their point, spacing, decorations, scale, directions, stroke and no
// fill, alpha, names, values finer than the writer's decimals), beside fonts, images, a
// video with its poster and a path.
const char kRichPart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Res BaseLoc=\"Res\"><Fonts><Font ID=\"2\" FontName=\"DejaVu Sans\"/>"
    "<Font ID=\"3\" FontName=\"WenQuanYi Zen Hei\"/></Fonts>"
    "<Media><Video ID=\"70\" Type=\"video/mp4\" UnitWidth=\"400\" UnitHeight=\"300\">"
    "<File>Media/clip.mp4</File><Poster><Image>60</Image></Poster></Video></Media>"
    "<Paths><Path ID=\"80\" Stroke=\"true\"><Start>0 0</Start><Line>10 10</Line></Path></Paths>"
    "<Texts>"
    "<Text ID=\"10\" Font=\"2\" Size=\"12\"><CGTransform CodePosition=\"0\" CodeCount=\"2\" "
    "GlyphCount=\"2\"><Glyphs>[12 34]</Glyphs><AdvancedPosition>[1 500 0 0]</AdvancedPosition>"
    "</CGTransform><TextCode x=\"1\" y=\"2\">fi and more</TextCode>"
    "<TextCode x=\"40.123456\" CharSpace=\"1.5\" WordSpace=\"2.25\">next</TextCode>"
    "<TextCode y=\"30\" CharDistance=\"12.0625\" UnderLine=\"true\" DeleteLine=\"true\">"
    "k<Kerning>-40</Kerning>er<Kerning>25</Kerning>n</TextCode></Text>"
    "<Text ID=\"11\" Font=\"3\" Size=\"20.7777\" Stroke=\"true\" Fill=\"false\" "
    "HScale=\"0.85\" ReadDirection=\"90\" CharDirection=\"180\" Name=\"title &amp; more\" "
    "Alpha=\"0.5\"><TextCode x=\"100\" y=\"200\">&lt;a&gt; &quot;b&quot; 'c' \xe6\xbc\xa2\xe5"
    "\xad\x97</TextCode></Text>"
    "<Text ID=\"12\" Font=\"2\" Size=\"9\" Invisible=\"true\" Alpha=\"0\"><TextCode x=\"0\" "
    "y=\"0\">plain</TextCode><TextCode x=\"0.00001\" y=\"5\">same x</TextCode></Text>"
    "</Texts>"
    "<Images><Image ID=\"60\" UnitWidth=\"4\" UnitHeight=\"3\"><Data><ImageFile>Img/poster.png"
    "</ImageFile></Data></Image><Image ID=\"61\" UnitWidth=\"300\" UnitHeight=\"200\"><Data>"
    "<ImageFile>Img/picture.png</ImageFile></Data></Image></Images></Res>";

// Texts drawn at random (fixed seed) over what the writer omits, rounds, cuts or normalises:
// values finer than its decimals or within its epsilon, clusters with counts below 2, runs
// without coordinates, kernings at and past a run's end, alphas at and out of range,
// directions it does not know.
std::string RandomTexts(unsigned seed, int count) {
  std::mt19937 random(seed);
  auto pick = [&](std::initializer_list<const char*> options) {
    return std::string(options.begin()[random() % options.size()]);
  };
  std::string out = "<Texts>";
  for (int i = 0; i < count; ++i) {
    out += "<Text ID=\"" + std::to_string(100 + i) + "\" Font=\"" + pick({"2", "3"}) +
           "\" Size=\"" + pick({"12", "12.5", "10.123456", "7.0005", "0.0001"}) + "\"";
    out += pick({"", " Stroke=\"true\"", " Fill=\"false\"", " Invisible=\"true\""});
    out += pick({"", " HScale=\"0.85\"", " HScale=\"1.00001\"", " HScale=\"2.71828\""});
    out += pick({"", " ReadDirection=\"90\"", " ReadDirection=\"45\"", " CharDirection=\"270\""});
    out += pick({"", " Alpha=\"0\"", " Alpha=\"0.5\"", " Alpha=\"0.99999\"", " Alpha=\"1.2\"",
                 " Alpha=\"-0.3\"", " Alpha=\"0.333333\""});
    out += pick({"", " Name=\"n\"", " Name=\"&lt;x&gt; y\""});
    out += ">";
    const int runs = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < runs; ++r) {
      if (random() % 3 == 0) {
        out += "<CGTransform CodePosition=\"" + pick({"0", "1"}) + "\"" +
               pick({"", " CodeCount=\"0\"", " CodeCount=\"1\"", " CodeCount=\"2\""}) +
               pick({"", " GlyphCount=\"0\"", " GlyphCount=\"2\""}) + ">" +
               pick({"", "<Glyphs>[12 34]</Glyphs>", "<Glyphs>[5]</Glyphs>"}) +
               pick({"", "<AdvancedPosition>[1 500 0 0]</AdvancedPosition>"}) +
               "</CGTransform>";
      }
      out += "<TextCode";
      if (r == 0 || random() % 2) out += " x=\"" + pick({"0", "10", "10.00005", "33.3333333"}) + "\"";
      if (r == 0 || random() % 2) out += " y=\"" + pick({"0", "20", "20.00004", "-5.5"}) + "\"";
      out += pick({"", " CharDistance=\"0\"", " CharDistance=\"12.5\"", " CharDistance=\"0.00001\""});
      out += pick({"", " CharSpace=\"1.25\"", " WordSpace=\"0.00002\"", " WordSpace=\"3\""});
      out += pick({"", " UnderLine=\"true\"", " DeleteLine=\"true\""});
      out += ">";
      const int pieces = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < pieces; ++k) {
        out += pick({"ab", "c d", "&amp;", "&lt;e&gt;", "\xe6\xbc\xa2", " ", "f"});
        if (random() % 2) out += "<Kerning>" + pick({"-40", "25", "0"}) + "</Kerning>";
      }
      out += "</TextCode>";
    }
    out += "</Text>";
  }
  return out + "</Texts>";
}

// A copied part answers as the part read from the source's written text: the same text when
// written, the same units under the same ids, each text bound to the copy's own font; so does
// a part with what only that round trip can answer for (escaped characters, a tab, an id met
// twice, a glyph list its read refuses), and texts drawn at random.
TEST_F(ResourceEditorsTest, CopiedPartIsThePartItsTextReadsBackAs) {
  struct Row {
    const char* name;
    const char* from;  // replaced in the rich part by to
    const char* to;
    size_t units;
    bool asWritten;  // the copy writes what the source writes
  };
  const Row kRows[] = {
      {"every kind the copy carries", "", "", 9, true},
      {"escaped characters", ">plain<", ">a\\b\xe2\x80\xa8" "c<", 9, false},
      {"a tab", ">plain<", ">a\tb<", 9, true},
      {"an id met twice", "<Text ID=\"11\"", "<Text ID=\"10\"", 8, true},
      {"a glyph list its read refuses", "<Glyphs>[12 34]</Glyphs>", "<Glyphs>7</Glyphs>", 9,
       true},
      {"texts drawn at random", "<Texts>", nullptr, 9 + 300, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CXPLPage* page = AddPage();
    ASSERT_NE(nullptr, page);
    CXPLResourceCollectionFullEditor* resources = Resources(page);
    IXEKResource* added = nullptr;
    ASSERT_EQ(0, resources->AddResource(added));
    auto* beside = static_cast<CXPLSingleResource*>(added);
    std::string xml = kRichPart;
    if (!row.to) {
      // The random texts go in a list of their own before the rich part's.
      xml.replace(xml.find(row.from), std::strlen(row.from), RandomTexts(187, 300) + row.from);
    } else if (*row.from) {
      xml.replace(xml.find(row.from), std::strlen(row.from), row.to);
    }
    std::unique_ptr<CXPLSingleResource> source = ReadPartText(xml, *beside);
    ASSERT_NE(nullptr, source);
    ASSERT_EQ(row.units, source->GetUnitRegistry()->AllUnits().size());
    long rc = -1;
    const std::string written = PartXML(PartEditor(source.get()), &rc);
    ASSERT_EQ(0, rc);

    std::unique_ptr<CXPLSingleResource> copy = XPLCopySingleResource(source.get(), rc);
    ASSERT_EQ(0, rc);
    ASSERT_NE(nullptr, copy);
    std::unique_ptr<CXPLSingleResource> read = ReadPartText(written, *source);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(PartXML(PartEditor(read.get()), &rc), PartXML(PartEditor(copy.get()), &rc));
    EXPECT_EQ(row.asWritten, written == PartXML(PartEditor(copy.get()), &rc));

    const auto& units = copy->GetUnitRegistry()->AllUnits();
    ASSERT_EQ(read->GetUnitRegistry()->AllUnits().size(), units.size());
    for (const auto& entry : read->GetUnitRegistry()->AllUnits()) {
      SCOPED_TRACE(entry.first);
      auto found = units.find(entry.first);
      ASSERT_NE(units.end(), found);
      EXPECT_EQ(entry.second->GetUnitType(), found->second->GetUnitType());
      EXPECT_EQ(copy.get(), found->second->GetParent()->GetParent());
      auto* text = dynamic_cast<CXPLText*>(found->second);
      auto* readText = dynamic_cast<CXPLText*>(entry.second);
      if (!text || !readText) continue;
      EXPECT_EQ(copy->LocalLookUpBaseUnit(text->m_nFont, XEK_UNIT_FONT), text->GetFont());
      ASSERT_EQ(readText->GetTextCodeCount(), text->GetTextCodeCount());
      for (int i = 0; i < text->GetTextCodeCount(); ++i) {
        const XPLTextRun& a = *readText->GetTextCodeByIndex(i);
        const XPLTextRun& b = *text->GetTextCodeByIndex(i);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_TRUE(a.text == b.text);
        EXPECT_EQ(a.kernings.size(), b.kernings.size());
        EXPECT_EQ(a.clusters.size(), b.clusters.size());
        EXPECT_EQ(a.charDistance, b.charDistance);
      }
    }
    // The copy is its own: nothing of it points into the source.
    for (const auto& entry : units) {
      auto* text = dynamic_cast<CXPLText*>(entry.second);
      if (!text) continue;
      for (int i = 0; i < text->GetTextCodeCount(); ++i)
        for (const __XPL_CGTRANSFORM* t : text->GetTextCodeByIndex(i)->clusters)
          EXPECT_TRUE(std::any_of(text->m_pTransforms.begin(), text->m_pTransforms.end(),
                                  [t](const auto& mine) { return mine.get() == t; }));
    }
  }
}

// The lists of a part read from text finished as the package's read finishes them: units
// registered, texts bound to their fonts.
void FinishAsRead(CXPLSingleResource* part) {
  for (auto& list : part->m_pCollections) list->PreParse(part);
  for (auto& list : part->m_pCollections)
    for (auto& unit : list->m_pUnits) {
      part->GetUnitRegistry()->AllUnits().emplace(unit->GetID(), unit.get());
      part->GetUnitRegistry()->AddBaseMap(unit->GetUnitType())->emplace(unit->GetID(), unit.get());
      if (auto* text = dynamic_cast<CXPLText*>(unit.get())) text->ReParseFont(part);
    }
}

// A part added to source's list that holds the rich part's units but those whose files would
// have to be in the package to move; null when it cannot be made.
CXPLSingleResource* RichTextsIn(CXPLResourceCollectionFullEditor* source) {
  IXEKResource* added = nullptr;
  if (source->AddResource(added) != 0 || !added) return nullptr;
  auto* beside = static_cast<CXPLSingleResource*>(added);
  std::string xml = kRichPart;
  for (const char* list : {"Media", "Images"}) {
    const size_t at = xml.find(std::string("<") + list + ">");
    const std::string end = std::string("</") + list + ">";
    xml.erase(at, xml.find(end) + end.size() - at);
  }
  std::unique_ptr<CXPLSingleResource> rich = ReadPartText(xml, *beside);
  if (!rich) return nullptr;
  // The rich part takes the added one's place in the source list.
  beside->m_pCollections.swap(rich->m_pCollections);
  FinishAsRead(beside);
  return beside;
}

// A copy into another page's list renumbers every unit and every text's font reference with
// it, through the clone as through the text.
TEST_F(ResourceEditorsTest, CopiedTextsFollowTheirFontsToNewIds) {
  CXPLPage* from = AddPage();
  CXPLPage* to = AddPage();
  ASSERT_NE(nullptr, from);
  ASSERT_NE(nullptr, to);
  CXPLResourceCollectionFullEditor* source = Resources(from);
  CXPLResourceCollectionFullEditor* target = Resources(to);
  auto* sourceList = ListOf(source);
  auto* targetList = ListOf(target);
  CXPLSingleResource* beside = RichTextsIn(source);
  ASSERT_NE(nullptr, beside);
  std::map<long, std::wstring> fontOf;  // text id → its font's name
  for (const auto& entry : beside->GetUnitRegistry()->AllUnits())
    if (auto* text = dynamic_cast<CXPLText*>(entry.second))
      fontOf[entry.first] = text->GetFont()->GetFontName();
  ASSERT_EQ(3u, fontOf.size());

  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  ASSERT_EQ(0, target->Copy(sourceList, param));
  ASSERT_EQ(1u, targetList->GetResourceCount());
  CXPLSingleResource* copied = targetList->GetResourceByIndex(0);
  unsigned texts = 0;
  for (const auto& entry : copied->GetUnitRegistry()->AllUnits()) {
    auto* text = dynamic_cast<CXPLText*>(entry.second);
    if (!text) continue;
    ++texts;
    ASSERT_NE(nullptr, text->GetFont());
    EXPECT_EQ(copied->LocalLookUpBaseUnit(text->m_nFont, XEK_UNIT_FONT), text->GetFont());
    EXPECT_EQ(text->GetFont()->GetID(), text->m_nFont);
  }
  EXPECT_EQ(3u, texts);
  // Each text's new font is the new id of the font the source text used.
  std::map<std::wstring, unsigned> names;
  for (const auto& entry : fontOf) ++names[entry.second];
  std::map<std::wstring, unsigned> copiedNames;
  for (const auto& entry : copied->GetUnitRegistry()->AllUnits())
    if (auto* text = dynamic_cast<CXPLText*>(entry.second))
      ++copiedNames[text->GetFont()->GetFontName()];
  EXPECT_EQ(names, copiedNames);
}

}  // namespace

namespace {

std::string Bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return std::to_string(b);
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += std::to_string(static_cast<uint32_t>(c)) + ",";
  return out;
}

std::wstring TxedTestArrayText(const DK_ARRAY& array) {
  if (array.Kind() == 0) {
    const wchar_t* token = array;
    return token ? std::wstring(L"'") + token + L"'" : L"null";
  }
  std::wstring out = L"[";
  for (int i = 0; i < array.Size(); ++i) out += TxedTestArrayText(array[i]) + L" ";
  return out + L"]";
}

// Everything a query, a render or a later write of a text can see, as one line per field.
std::string TextState(const CXPLText& t) {
  std::string s;
  auto add = [&s](const char* name, const std::string& v) {
    s += std::string(name) + "=" + v + "\n";
  };
  add("id", std::to_string(t.GetID()));
  const CUnicodeString* name = t.m_pName.get();
  add("name", name ? Narrow(std::wstring(name->GetBuffer(), name->Length())) : "null");
  add("invisible", std::to_string(t.GetInvisible()));
  add("alpha", Bits(t.GetAlpha()));
  add("font", std::to_string(t.m_nFont));
  add("bound", t.GetFont() ? std::to_string(t.GetFont()->GetID()) : "none");
  add("size", Bits(t.GetFontSize()));
  add("stroke", std::to_string(t.GetStroke()));
  add("fill", std::to_string(t.GetFill()));
  add("hscale", Bits(t.GetHScale()));
  add("dirs", std::to_string(t.GetReadDir()) + "/" + std::to_string(t.GetCharDir()));
  add("ruby", std::to_string(t.IsRubyText()));
  const __DK_BOX* b = t.GetBoundary();
  add("boundary", Bits(b->x0) + " " + Bits(b->y0) + " " + Bits(b->x1) + " " + Bits(b->y1));
  add("codes", std::to_string(t.m_pTextCodes.size()));
  for (const auto& code : t.m_pTextCodes) {
    add(" code", Bits(code->m_dX) + " " + Bits(code->m_dY) + " hasX " +
                     std::to_string(code->m_bHasX) + " before " +
                     std::to_string(code->m_nClustersBefore) + " dist " +
                     (code->m_pCharDistance ? Bits(*code->m_pCharDistance) : "null"));
  }
  add("clusters", std::to_string(t.m_pTransforms.size()));
  for (const auto& c : t.m_pTransforms)
    add(" cluster", std::to_string(c->m_nCodePosition) + " " + std::to_string(c->m_nCodeCount) +
                        " " + std::to_string(c->m_nGlyphCount) + " glyphs " +
                        (c->m_pGlyphs ? Narrow(TxedTestArrayText(*c->m_pGlyphs)) : "null") +
                        " adv " + std::to_string(c->m_pGlyphList.size()));
  add("runs", std::to_string(t.GetTextCodeCount()));
  for (int i = 0; i < t.GetTextCodeCount(); ++i) {
    const XPLTextRun& r = *t.GetTextCodeByIndex(i);
    add(" run", Bits(r.x) + " " + Bits(r.y) + " " + std::to_string(r.hasCharDistance) + " " +
                    Bits(r.charDistance) + " " + Bits(r.charSpace) + " " + Bits(r.wordSpace) +
                    " " + std::to_string(r.underLine) + std::to_string(r.deleteLine));
    add("  text", Narrow(r.text));
    for (const XEK_TEXTKERNING& k : r.kernings)
      add("  kern", std::to_string(k.position) + " " + std::to_string(k.value) + " " +
                        std::to_string(k.space));
    for (size_t c = 0; c < r.clusters.size(); ++c) {
      size_t at = 0;
      while (at < t.m_pTransforms.size() && t.m_pTransforms[at].get() != r.clusters[c]) ++at;
      add("  cl", std::to_string(at));
    }
    for (const XPLTextRun::Element& e : r.glyphTable) {
      std::string g = std::to_string(e.count);
      for (const __XPL_GLYPHINFO& gi : e.glyphs)
        g += " " + std::to_string(gi.index) + ":" + Bits(gi.advance) + ":" + Bits(gi.xOffset) +
             ":" + Bits(gi.yOffset);
      add("  el", g);
    }
    add("  box", Bits(r.box.x0) + " " + Bits(r.box.y0) + " " + Bits(r.box.x1) + " " +
                     Bits(r.box.y1) + " ends " + std::to_string(r.ends.size()));
  }
  return s;
}

}  // namespace

namespace {

// Texts at the edges of what the writer and the reader agree on: each copied text is the
// text a write and a read of its part give back, field by field, and so is a copy of that
// copy; the copy writes what that read writes.
TEST_F(ResourceEditorsTest, CopiedTextsAtTheEdgesAreWhatTheirTextReadsBackAs) {
  struct Row {
    const char* name;
    const char* from;
    const char* to;
    void (*change)(CXPLText& text) = nullptr;  // to the text of id 10 once read
  };
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
  const Row kRows[] = {
      {"a NaN point", "", "", [](CXPLText& t) { t.GetTextCodeByIndex(1)->x = kNaN; }},
      {"an infinite point", "", "", [](CXPLText& t) { t.GetTextCodeByIndex(0)->y = -kInf; }},
      {"a huge point", "", "", [](CXPLText& t) { t.GetTextCodeByIndex(1)->x = 1e300; }},
      {"a denormal point", "", "", [](CXPLText& t) { t.GetTextCodeByIndex(2)->y = kDenormal; }},
      {"a negative zero point", "", "", [](CXPLText& t) { t.GetTextCodeByIndex(0)->x = -0.0; }},
      {"a NaN spacing", "", "", [](CXPLText& t) { t.GetTextCodeByIndex(1)->charSpace = kNaN; }},
      {"an infinite word space", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(1)->wordSpace = kInf; }},
      {"a NaN char distance", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(2)->charDistance = kNaN; }},
      {"a huge char distance", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(2)->charDistance = 3e15; }},
      {"a NaN alpha", "", "",
       [](CXPLText& t) { t.m_fAlpha = std::numeric_limits<float>::quiet_NaN(); }},
      {"a denormal alpha", "", "", [](CXPLText& t) { t.m_fAlpha = 1e-40f; }},
      {"a negative alpha", "", "", [](CXPLText& t) { t.m_fAlpha = -0.25f; }},
      {"a huge size", "", "", [](CXPLText& t) { t.m_dSize = 1e300; }},
      {"a denormal size", "", "", [](CXPLText& t) { t.m_dSize = kDenormal; }},
      {"an infinite size", "", "", [](CXPLText& t) { t.m_dSize = kInf; }},
      {"a NaN scale", "", "", [](CXPLText& t) { t.m_dHScale = kNaN; }},
      {"a huge scale", "", "", [](CXPLText& t) { t.m_dHScale = 1e20; }},
      {"a negative scale", "", "", [](CXPLText& t) { t.m_dHScale = -2.5; }},
      {"a kerning past the text", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(0)->kernings.push_back({99, 5}); }},
      {"kernings out of order", "", "",
       [](CXPLText& t) {
         auto& k = t.GetTextCodeByIndex(2)->kernings;
         std::reverse(k.begin(), k.end());
       }},
      {"an empty run made by editing", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(1)->text.clear(); }},
      {"a decoration on the first run", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(0)->underLine = true; }},
      {"a surrogate pair in a run", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(1)->text = L"a\xD83D\xDE00z"; }},
      {"a lone surrogate in a run", "", "",
       [](CXPLText& t) { t.GetTextCodeByIndex(1)->text = L"a\xDC00"; }},
      {"a run of 200,000 characters cut by kernings", "", "",
       [](CXPLText& t) {
         XPLTextRun& run = *t.GetTextCodeByIndex(1);
         run.text.assign(200000, L'x');
         for (uint32_t at = 1000; at < 200000; at += 1000) run.kernings.push_back({at, -3});
       }},
      {"a second list of texts", "</Texts>",
       "</Texts><Texts><Text ID=\"13\" Font=\"3\" Size=\"7\"><TextCode x=\"1\" y=\"1\">"
       "second list</TextCode></Text></Texts>"},
      {"texts listed before their fonts", "<Res BaseLoc=\"Res\">",
       "<Res BaseLoc=\"Res\"><Texts><Text ID=\"14\" Font=\"2\" Size=\"7\"><TextCode x=\"1\" "
       "y=\"1\">first</TextCode></Text></Texts>"},
      {"an empty list of texts", "<Paths>", "<Texts></Texts><Paths>"},
      {"a run of spaces alone", ">plain<", "> <"},
      {"spaces around", ">plain<", ">  pl  ain  <"},
      {"a character past the BMP", ">plain<", ">a\xf0\x9f\x98\x80z<"},
      {"combining marks and right to left", ">plain<",
       ">e\xcc\x81\xcc\xa7 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb9\xd8\xb1\xd8\xa8<"},
      {"C1 controls and noncharacters", ">plain<",
       ">a\xc2\x85\xc2\x9f&#x7F;\xef\xbf\xbd\xef\xb7\x90z<"},
      {"an empty run", ">same x<", "><"},
      {"huge and tiny coordinates", "x=\"0\" y=\"0\">plain",
       "x=\"123456789.987654\" y=\"-0.0000001\">plain"},
      {"negative zero", "x=\"0\" y=\"0\">plain", "x=\"-0\" y=\"-0.0004\">plain"},
      {"a point moved by less than the writer sees", "x=\"0.00001\" y=\"5\"",
       "x=\"0.00009\" y=\"0.00009\""},
      {"a tiny size", "Size=\"9\"", "Size=\"0.0004\""},
      {"a huge size", "Size=\"9\"", "Size=\"5000000.3333\""},
      {"alpha near one", "Alpha=\"0.5\"", "Alpha=\"0.99995\""},
      {"alpha near zero", "Alpha=\"0\"", "Alpha=\"-0.00004\""},
      {"alpha above one", "Alpha=\"0.5\"", "Alpha=\"1.5\""},
      {"a near-zero char distance", "CharDistance=\"12.0625\"", "CharDistance=\"0.00005\""},
      {"a zero char distance", "CharDistance=\"12.0625\"", "CharDistance=\"0\""},
      {"a scale near one", "HScale=\"0.85\"", "HScale=\"1.00005\""},
      {"kernings at the ends and in a row", "k<Kerning>-40</Kerning>er<Kerning>25</Kerning>n",
       "<Kerning>7</Kerning>k<Kerning>-40</Kerning><Kerning>3</Kerning>er<Kerning>25</Kerning>n"
       "<Kerning>9</Kerning>"},
      {"glyphs without brackets", "<Glyphs>[12 34]</Glyphs>", "<Glyphs> 12  34 </Glyphs>"},
      {"nested glyphs", "<Glyphs>[12 34]</Glyphs>", "<Glyphs>[12 [3 4]]</Glyphs>"},
      {"no glyphs listed", "<Glyphs>[12 34]</Glyphs>", "<Glyphs>[]</Glyphs>"},
      {"fine advances", "[1 500 0 0]", "[1 500.12345 0.0001 -0]"},
      {"an advance for no glyph", "[1 500 0 0]", "[7 1]"},
      {"a cluster past the run", "CodePosition=\"0\"", "CodePosition=\"99\""},
      {"a name the writer escapes", "Name=\"title &amp; more\"",
       "Name=\"&#x1F600;&lt;&quot;&apos;\xc2\x85 \""},
      {"an empty name", "Name=\"title &amp; more\"", "Name=\"\""},
      {"a direction off the quarter turns", "ReadDirection=\"90\"", "ReadDirection=\"45\""},
      {"a run of one character per cluster", "CodeCount=\"2\" GlyphCount=\"2\"", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CXPLPage* page = AddPage();
    ASSERT_NE(nullptr, page);
    IXEKResource* added = nullptr;
    ASSERT_EQ(0, Resources(page)->AddResource(added));
    auto* beside = static_cast<CXPLSingleResource*>(added);
    std::string xml = kRichPart;
    if (*row.from) {
      const size_t at = xml.find(row.from);
      ASSERT_NE(std::string::npos, at);
      xml.replace(at, std::strlen(row.from), row.to);
    }
    std::unique_ptr<CXPLSingleResource> source = ReadPartText(xml, *beside);
    ASSERT_NE(nullptr, source);
    if (row.change) {
      auto found = source->GetUnitRegistry()->AllUnits().find(10);
      ASSERT_NE(source->GetUnitRegistry()->AllUnits().end(), found);
      row.change(*static_cast<CXPLText*>(found->second));
    }
    CXPLParserContext* context = source->GetParserContext();
    auto written = [context](CXPLSingleResource& part, long& rc) {
      auto* stream = new CEosDynamicMemoryStream();
      rc = PartEditor(&part)->SaveToXML(stream, context->Subset(), context->Version());
      std::string out = edit_test::StreamText(stream);
      stream->Destroy();
      return out;
    };
    long rc = -1;
    const std::string text = written(*source, rc);
    std::unique_ptr<CXPLSingleResource> read = rc == 0 ? ReadPartText(text, *source) : nullptr;
    std::unique_ptr<CXPLSingleResource> copy = XPLCopySingleResource(source.get(), rc);
    // What the round trip cannot write or read, the copy refuses too.
    ASSERT_EQ(read == nullptr, copy == nullptr) << rc;
    if (!read) {
      EXPECT_NE(0, rc);
      continue;
    }
    ASSERT_EQ(0, rc);

    auto same = [&](CXPLSingleResource& expected, CXPLSingleResource& got) {
      const auto& want = expected.GetUnitRegistry()->AllUnits();
      const auto& have = got.GetUnitRegistry()->AllUnits();
      ASSERT_EQ(want.size(), have.size());
      for (const auto& entry : want) {
        SCOPED_TRACE(entry.first);
        auto found = have.find(entry.first);
        ASSERT_NE(have.end(), found);
        auto* a = dynamic_cast<CXPLText*>(entry.second);
        auto* b = dynamic_cast<CXPLText*>(found->second);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a) EXPECT_EQ(TextState(*a), TextState(*b));
      }
      long rcA = -1, rcB = -1;
      EXPECT_EQ(written(expected, rcA), written(got, rcB));
      EXPECT_EQ(rcA, rcB);
    };
    same(*read, *copy);
    // A copy of the copy against a read of the read.
    const std::string again = written(*read, rc);
    if (rc != 0) {  // what the read made cannot be written: neither can its copy be copied
      EXPECT_EQ(nullptr, XPLCopySingleResource(copy.get(), rc));
      EXPECT_NE(0, rc);
      continue;
    }
    std::unique_ptr<CXPLSingleResource> reread = ReadPartText(again, *source);
    ASSERT_NE(nullptr, reread);
    std::unique_ptr<CXPLSingleResource> copy2 = XPLCopySingleResource(copy.get(), rc);
    ASSERT_EQ(0, rc);
    ASSERT_NE(nullptr, copy2);
    same(*reread, *copy2);
  }
}

// Texts copied in memory are what the package holds once saved: a save the full disk refuses
// leaves the file and the copy as they were, and after the save that succeeds the reopened
// book reads every copied text back as it was made.
TEST_F(ResourceEditorsTest, CopiedTextsSaveAndReopenAsTheyWereMade) {
  CXPLPage* from = AddPage();
  CXPLPage* to = AddPage();
  ASSERT_NE(nullptr, from);
  ASSERT_NE(nullptr, to);
  CXPLResourceCollectionFullEditor* source = Resources(from);
  CXPLResourceCollectionFullEditor* target = Resources(to);
  ASSERT_NE(nullptr, RichTextsIn(source));
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  ASSERT_EQ(0, target->Copy(ListOf(source), param));
  ASSERT_EQ(1u, ListOf(target)->GetResourceCount());
  // Every copied text and the part they write, as the copy made them.
  const auto state = [](CXPLSingleResource* part, std::string* xml) {
    std::map<long, std::string> texts;
    for (const auto& entry : part->GetUnitRegistry()->AllUnits())
      if (auto* text = dynamic_cast<CXPLText*>(entry.second)) texts[entry.first] = TextState(*text);
    long rc = -1;
    *xml = ResourceEditorsTest::PartXML(ResourceEditorsTest::PartEditor(part), &rc);
    EXPECT_EQ(0, rc);
    return texts;
  };
  std::string made;
  const std::map<long, std::string> madeTexts = state(ListOf(target)->GetResourceByIndex(0), &made);
  ASSERT_EQ(3u, madeTexts.size());

  const std::string before = qx::test::ReadFile(path_);
  {
    qx::test::FileSizeLimit full(before.size());
    ASSERT_TRUE(full.Set());
    EXPECT_NE(0, DocEditor(doc_)->Save(true));
  }
  EXPECT_TRUE(qx::test::ReadFile(path_) == before) << "the refused save left the file as it was";
  std::string kept;
  EXPECT_EQ(madeTexts, state(ListOf(target)->GetResourceByIndex(0), &kept));
  EXPECT_EQ(made, kept);

  const CUnicodeString location = ListOf(target)->GetResourceByIndex(0)->m_strLocation;
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  // The saved part, read as the package's read reads it, beside a part of the reopened book.
  const std::string saved = Entry(location);
  ASSERT_NE("<none>", saved);
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  IXEKResource* added = nullptr;
  ASSERT_EQ(0, Resources(page)->AddResource(added));
  std::unique_ptr<CXPLSingleResource> read =
      ReadPartText(saved, *static_cast<CXPLSingleResource*>(added));
  ASSERT_NE(nullptr, read);
  FinishAsRead(read.get());
  std::string written;
  EXPECT_EQ(madeTexts, state(read.get(), &written));
  EXPECT_EQ(made, written);
}

}  // namespace
