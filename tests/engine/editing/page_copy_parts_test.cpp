// The parts a page copy takes along, on the 1.2 copy book: files go only into the folder the
// move names and only from inside the package; a page's resources copied within one book
// leave the source's parts, units and files as they were, under ids of their own, and the
// copies outlive the source.
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLMediaEditors.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/page_copy_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using edit_test::EditingTest;

namespace {

using page_copy_test::Books;

std::string Narrow(const CUnicodeString& s) {
  std::string out;
  for (unsigned i = 0; i < s.Length(); ++i) out += static_cast<char>(s[i]);
  return out;
}

class PageCopyPartsTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
    path_ = work_ / "copy_b12.ktvf";
    ASSERT_EQ(0, qx::test::RunCommand("cp '" + Books() + "/page_copy_b12.ktvf' '" + path_ + "'",
                                      nullptr));
    ASSERT_NE(nullptr, Reopen());
  }
};

// Where a file may come from and go to: a location or folder that climbs above the package
// root, a folder that is not absolute, a name that is no file name, and a file that is not
// there are refused and nothing is written; otherwise the file lands in the folder under its
// own name, byte for byte.
TEST_F(PageCopyPartsTest, FileCopiesStayInsideThePackages) {
  struct Case {
    const char* name;
    const wchar_t* location;
    const wchar_t* folder;
    long expect;
    const wchar_t* written;  // null: nothing
  };
  const Case kCases[] = {
      {"into the folder", L"/Doc_1/Pages/P2/stamp.png", L"/Doc_1/New/Res", 0,
       L"/Doc_1/New/Res/stamp.png"},
      {"folder ending with a slash", L"/Doc_1/Pages/P2/stamp.png", L"/Doc_1/New2/", 0,
       L"/Doc_1/New2/stamp.png"},
      {"folded location", L"/Doc_1/Pages/Q/../P2/./stamp.png", L"/Doc_1/New3", 0,
       L"/Doc_1/New3/stamp.png"},
      {"location above the root", L"/../../etc/passwd", L"/Doc_1/New4", XPLR_CFE_MOVE_BADLOC,
       nullptr},
      {"name that climbs", L"/Doc_1/Pages/P2/..", L"/Doc_1/New5", XPLR_CFE_MOVE_BADLOC, nullptr},
      {"folder above the root", L"/Doc_1/Pages/P2/stamp.png", L"/../x", XPLR_CFE_MOVE_BADLOC,
       nullptr},
      {"relative folder", L"/Doc_1/Pages/P2/stamp.png", L"Doc_1/New6", XPLR_CFE_MOVE_BADLOC,
       nullptr},
      {"no folder", L"/Doc_1/Pages/P2/stamp.png", L"", XPLR_CFE_MOVE_BADLOC, nullptr},
      {"missing file", L"/Doc_1/Pages/P2/none.png", L"/Doc_1/New7", -1, nullptr},
  };
  const std::string stamp = Entry(CUnicodeString(L"/Doc_1/Pages/P2/stamp.png"));
  ASSERT_EQ(0u, stamp.rfind("\x89PNG", 0));
  CXPLIDBase ids(100);
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  param.m_pTargetIDs = &ids;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __XPLPAGEMOVEVAR var;
    var.m_strNewLoc = c.folder;
    CUnicodeString moved;
    const long rc = XPLCopyFileForMove(Context(), CUnicodeString(c.location), nullptr, 0, param,
                                       var, moved);
    if (c.expect < 0) {
      EXPECT_NE(0, rc);  // the package's own code, or the read's site
    } else {
      EXPECT_EQ(c.expect, rc);
    }
    if (c.written) {
      EXPECT_EQ(Narrow(CUnicodeString(c.written)), Narrow(moved));
      EXPECT_EQ(stamp, Entry(CUnicodeString(c.written)));
    } else {
      EXPECT_TRUE(moved.IsEmpty());
    }
  }
  // Bytes in hand go as they are.
  __XPLPAGEMOVEVAR var;
  var.m_strNewLoc = L"/Doc_1/New8";
  CUnicodeString moved;
  const unsigned char held[] = {'h', 'e', 'l', 'd'};
  ASSERT_EQ(0, XPLCopyFileForMove(Context(), CUnicodeString(L"/Doc_1/gone/held.bin"), held, 4,
                                  param, var, moved));
  EXPECT_EQ("held", Entry(CUnicodeString(L"/Doc_1/New8/held.bin")));
}

// Page 2's own resources copied to page 4's list within the book: new objects under new ids,
// their files under a folder of their own; the source keeps its parts, units, registry and
// files, and either side may go first.
TEST_F(PageCopyPartsTest, PageResourcesCopiedWithinOneBook) {
  ASSERT_NE(nullptr, doc_->GetPage(2, false));
  CXPLResourceCollection* from = doc_->GetPageResources(2);
  ASSERT_NE(nullptr, from);
  ASSERT_EQ(1u, from->GetResourceCount());
  CXPLSingleResource* sourcePart = from->GetResourceByIndex(0);
  const size_t unitsBefore = sourcePart->GetUnitRegistry()->AllUnits().size();
  ASSERT_EQ(2u, unitsBefore);
  auto* image = dynamic_cast<CXPLImage*>(XPLLocalLookUpBaseUnit(sourcePart, 7010, XEK_UNIT_IMAGE));
  ASSERT_NE(nullptr, image);

  CXPLResourceCollection target(doc_, CUnicodeString(L"/Doc_1/Pages/Page_4.xml"), nullptr);
  auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(target.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  CXPLIDBase* ids = Context()->InitBase(Context()->GetMaxUnitID());
  ASSERT_NE(nullptr, ids);
  ASSERT_TRUE(ids->InitIDMapping());
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  param.m_pTargetIDs = ids;
  ASSERT_EQ(0, editor->Copy(from, param));

  ASSERT_EQ(1u, from->GetResourceCount());
  EXPECT_EQ(sourcePart, from->GetResourceByIndex(0));
  EXPECT_EQ(unitsBefore, sourcePart->GetUnitRegistry()->AllUnits().size());
  EXPECT_EQ(image, XPLLocalLookUpBaseUnit(sourcePart, 7010, XEK_UNIT_IMAGE));
  ASSERT_EQ(1u, target.GetResourceCount());
  CXPLSingleResource* copy = target.GetResourceByIndex(0);
  EXPECT_NE(sourcePart, copy);
  const long newImage = ids->GetNewID(7010), newField = ids->GetNewID(7002);
  EXPECT_NE(7010, newImage);
  EXPECT_NE(7002, newField);
  EXPECT_EQ(nullptr, XPLLocalLookUpBaseUnit(copy, 7010, XEK_UNIT_IMAGE));
  auto* copied = dynamic_cast<CXPLImage*>(XPLLocalLookUpBaseUnit(copy, newImage, XEK_UNIT_IMAGE));
  ASSERT_NE(nullptr, copied);
  EXPECT_NE(image, copied);
  EXPECT_NE(nullptr, XPLLocalLookUpBaseUnit(copy, newField, XEK_UNIT_ANY));
  // A unit without an id keeps none, and "none" stays none for every reference after it.
  CXPLTimeLine line;
  line.SetParserContext(Context());
  ASSERT_NE(nullptr, line.GetEditorObj());
  __XPLPAGEMOVEVAR none;
  EXPECT_EQ(0, line.GetEditorObj()->DoChangeForMove(param, none));
  EXPECT_EQ(0, line.GetID());
  EXPECT_EQ(0, ids->GetNewID(0));
  const std::string base = Narrow(XPLResBaseLoc(*copy));
  EXPECT_NE(Narrow(XPLResBaseLoc(*sourcePart)), base);
  EXPECT_EQ(Entry(CUnicodeString(L"/Doc_1/Pages/P2/stamp.png")),
            Entry(CUnicodeString(std::wstring(base.begin(), base.end()).append(L"stamp.png").c_str())));

  // The source goes first; the copy still writes itself.
  doc_->ReleasePage(2, false);
  CXPLSingleResourceFullEditor* partEditor =
      dynamic_cast<CXPLSingleResourceFullEditor*>(copy->GetEditorObj());
  ASSERT_NE(nullptr, partEditor);
  auto* stream = new CEosDynamicMemoryStream();
  EXPECT_EQ(0, partEditor->SaveToXML(stream, 16, 0x102));
  const std::string text = edit_test::StreamText(stream);
  stream->Destroy();
  EXPECT_NE(std::string::npos, text.find(std::to_string(newImage))) << text;
  Context()->UnregisterChangedLoc(copy);
}

// What a page holds before its document is saved goes with a copy of it: a sound or a picture
// given as a local file, a stored picture replaced by one, font data and a group's thumbnail
// given as bytes, a group referring to a unit of another part. The copy reads what the source
// reads, before the save and after it, and so does the source.
TEST_F(PageCopyPartsTest, ACopyBeforeTheSaveTakesWhatThePageHoldsNow) {
  using Read = std::function<std::string(CXPLBaseUnit*)>;
  const Read media = [](CXPLBaseUnit* unit) {
    __DKFILEINFO info;
    auto* audio = dynamic_cast<CXPLAudio*>(unit);
    if (!audio || audio->GetFile(info) != 0) return std::string("<none>");
    std::string out(reinterpret_cast<const char*>(info.data), static_cast<size_t>(info.length));
    audio->FreeFileData(info);
    return out;
  };
  const Read picture = [](CXPLBaseUnit* unit) {
    __DKFILEINFO info;
    auto* image = dynamic_cast<CXPLImage*>(unit);
    if (!image || image->GetImageData(info) != 0) return std::string("<none>");
    std::string out(reinterpret_cast<const char*>(info.data), static_cast<size_t>(info.length));
    CXPLImage::FreeImageData(info);
    return out;
  };
  const Read face = [](CXPLBaseUnit* unit) {
    auto* font = dynamic_cast<CXPLFont*>(unit);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!font || !font->m_pEmbeddedFont ||
        font->m_pEmbeddedFont->GetFontData(font->GetParserContext(), data, size) != 0)
      return std::string("<none>");
    return std::string(reinterpret_cast<const char*>(data), size);
  };
  const Read thumbnail = [](CXPLBaseUnit* unit) {
    auto* group = dynamic_cast<CXPLCompositeGraphicUnit*>(unit);
    __DKFILEINFO info;
    if (!group || !group->m_pThumbnail || group->m_pThumbnail->GetData(info) != 0)
      return std::string("<none>");
    std::string out(reinterpret_cast<const char*>(info.data), static_cast<size_t>(info.length));
    delete[] info.data;
    return out;
  };
  // The page's own units of a kind; a picture is told apart by its width.
  auto ownUnit = [this](unsigned n, XEK_UNIT_TYPE type, double width) -> CXPLBaseUnit* {
    // The page's own collection: in the document's table for a stored page, on the page for
    // a new one.
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(n, false));
    CXPLResourceCollection* list = doc_->GetPageResources(n);
    if (!list && page) list = dynamic_cast<CXPLResourceCollection*>(page->GetResource());
    for (unsigned i = 0; list && i < list->GetResourceCount(); ++i) {
      CXPLUnitRegistry* registry = list->GetResourceByIndex(i)->GetUnitRegistry();
      if (!registry) continue;
      for (const auto& entry : registry->AllUnits()) {
        CXPLBaseUnit* unit = entry.second;
        if (!unit || unit->GetUnitType() != type) continue;
        if (auto* image = dynamic_cast<CXPLImage*>(unit))
          if (image->GetImageUnitWidth() != width) continue;
        if (auto* group = dynamic_cast<CXPLCompositeGraphicUnit*>(unit))
          if (width != 0 && group->m_dWidth != width) continue;
        return unit;
      }
    }
    return nullptr;
  };
  auto local = [this](const std::string& name, const std::string& bytes) {
    const std::string file = work_ / name;
    qx::test::WriteFile(file, bytes);
    return ktvf_test::W(file);
  };
  auto info = [](const std::string& bytes, const wchar_t* ext) {
    __DKFILEINFO out;
    out.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    out.length = static_cast<int32_t>(bytes.size());
    std::wcscpy(out.name, ext);
    return out;
  };
  const std::string stamp = Entry(CUnicodeString(L"/Doc_1/Pages/P2/stamp.png"));
  ASSERT_EQ(0u, stamp.rfind("\x89PNG", 0));
  const std::string sound = "ID3 a sound set from a local file";
  const std::string newPicture = stamp + "new picture";
  const std::string replaced = stamp + "replaced picture";
  const std::string fontBytes = "font bytes set in memory";
  const std::string thumb = stamp + "thumbnail";

  ASSERT_NE(nullptr, doc_->GetPage(2, false));
  auto* resources =
      dynamic_cast<CXPLResourceCollectionFullEditor*>(doc_->GetPageResources(2)->GetEditorObj());
  ASSERT_NE(nullptr, resources);
  struct Row {
    const char* name;
    XEK_UNIT_TYPE type;
    double width;  // a picture's, to find it again
    std::string expect;
    Read read;
  };
  std::vector<Row> rows;
  {
    auto* audio = static_cast<CXPLAudio*>(resources->AddGraphicUnit(XEK_UNIT_AUDIO));
    ASSERT_NE(nullptr, audio);
    ASSERT_EQ(0, dynamic_cast<CXPLAudioEditor*>(audio->GetEditorObj())
                     ->SetFile(local("sound.mp3", sound).c_str()));
    rows.push_back({"a sound set from a local file", XEK_UNIT_AUDIO, 0, sound, media});
  }
  {
    auto* image = static_cast<CXPLImage*>(resources->AddGraphicUnit(XEK_UNIT_IMAGE));
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(0, dynamic_cast<CXPLImageEditor*>(image->GetEditorObj())
                     ->SetImage(local("new.png", newPicture).c_str(), 123, 45));
    rows.push_back({"a picture set from a local file", XEK_UNIT_IMAGE, 123, newPicture, picture});
  }
  {
    auto* image = dynamic_cast<CXPLImage*>(ownUnit(2, XEK_UNIT_IMAGE, 300));
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(0, dynamic_cast<CXPLImageEditor*>(image->GetEditorObj())
                     ->SetImage(local("replaced.png", replaced).c_str()));
    rows.push_back({"a stored picture replaced by a local file", XEK_UNIT_IMAGE, 300, replaced,
                    picture});
  }
  {
    auto* font = static_cast<CXPLFont*>(static_cast<CXPLBaseUnit*>(
        resources->AddBaseUnit(XEK_UNIT_FONT)));
    ASSERT_NE(nullptr, font);
    auto* editor = dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj());
    ASSERT_EQ(0, editor->SetFontName(L"DejaVu Sans"));
    ASSERT_EQ(0, editor->SetEmbeddedFontData(info(fontBytes, L"ttf")));
    rows.push_back({"font data set in memory", XEK_UNIT_FONT, 0, fontBytes, face});
  }
  {
    auto* group = static_cast<CXPLCompositeGraphicUnit*>(
        resources->AddGraphicUnit(XEK_UNIT_COMPOSITEGRAPHICUNIT));
    ASSERT_NE(nullptr, group);
    auto* editor = dynamic_cast<CXPLCompositeGraphicUnitEditor*>(group->GetEditorObj());
    editor->SetWidth(10);
    editor->SetHeight(10);
    ASSERT_EQ(0, editor->SetThumbnail(info(thumb, L"png")));
    rows.push_back({"a group's thumbnail given as bytes", XEK_UNIT_COMPOSITEGRAPHICUNIT, 0, thumb,
                    thumbnail});
  }
  {
    // A group given a reference to a unit of another part of the page: the copy's group
    // must name the copy of that unit.
    auto* path = static_cast<CXPLBaseUnit*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
    ASSERT_NE(nullptr, path);
    ASSERT_EQ(0, dynamic_cast<CXPLPathEditor*>(path->GetEditorObj())->AddRect({0, 0, 8, 8}));
    IXEKResource* part = nullptr;
    ASSERT_EQ(0, resources->AddResource(part));
    auto* group = static_cast<CXPLCompositeGraphicUnit*>(
        resources->AddGraphicUnit(XEK_UNIT_COMPOSITEGRAPHICUNIT));
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(static_cast<CXPLObject*>(dynamic_cast<CXPLSingleResource*>(part)),
              group->GetParent() ? group->GetParent()->GetParent() : nullptr);
    auto* editor = dynamic_cast<CXPLCompositeGraphicUnitEditor*>(group->GetEditorObj());
    ASSERT_EQ(0, editor->InitEmptyCGU());
    auto* ref = new CXPLGraphicRef();
    ref->SetParserContext(Context());
    ASSERT_EQ(0, dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj())
                     ->SetGraphicUnit(static_cast<CXPLGraphicUnit*>(path)));
    ASSERT_EQ(0, editor->AddGraphicRef(ref));
    editor->SetWidth(77);
    editor->SetHeight(8);
    const Read members = [](CXPLBaseUnit* unit) {
      auto* found = dynamic_cast<CXPLCompositeGraphicUnit*>(unit);
      unsigned count = 0;
      std::unique_ptr<CXPLGREnumerator> refs = found ? found->GetGREnumerator() : nullptr;
      while (refs && refs->MoveNext()) ++count;
      return std::to_string(count) + " references";
    };
    rows.push_back({"a group given a reference", XEK_UNIT_COMPOSITEGRAPHICUNIT, 77,
                    "1 references", members});
  }

  const unsigned count = doc_->GetPageCount();
  CXPLObject* made = nullptr;
  ASSERT_EQ(0, DocEditor(doc_)->InsertPage(count + 1, doc_->GetPage(2, false), made));
  ASSERT_NE(nullptr, made);
  for (const char* when : {"before the save", "after the save"}) {
    SCOPED_TRACE(when);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      for (unsigned n : {2u, count + 1}) {
        ASSERT_NE(nullptr, doc_->GetPage(n, false)) << n;
        CXPLBaseUnit* unit = ownUnit(n, row.type, row.width);
        ASSERT_NE(nullptr, unit) << "page " << n;
        EXPECT_EQ(row.expect, row.read(unit)) << "page " << n;
      }
    }
    if (std::string(when) == "before the save") {
      ASSERT_EQ(0, DocEditor(doc_)->Save(true));
      ASSERT_NE(nullptr, Reopen());
    }
  }
}

}  // namespace
