// The unit, collection and reference list editors: class editors kept once editing starts,
// the temporary-id rule of "ID", the collection gates by version and subset, the cluster
// order, video posters and the reference list's entries.
#include "engine/editing/CXPLUnitEditors.h"

#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/editing/editing_testutil.h"

#include <cctype>
#include <functional>
#include <string>

using edit_test::EditingTest;

namespace {

// Counts opening tags only: a letter must follow the '<', so "</" and "<?" are passed over, and
// "<Res></Res>" gives 1. The bound is written i + 1 < size() because size() is unsigned; size() -
// 1 would wrap round on an empty string.
int ElementCount(const std::string& xml) {
  int n = 0;
  for (size_t i = 0; i + 1 < xml.size(); ++i)
    if (xml[i] == '<' && std::isalpha(static_cast<unsigned char>(xml[i + 1]))) ++n;
  return n;
}

// Yields null both for a null object and for an editor that is not an E. The tests therefore use a
// non-null result as proof of the editor's type, and check it before calling through it where a
// failure would otherwise crash the run.
template <typename E>
E* EditorOf(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

class UnitEditorsTest : public EditingTest {
 protected:
  // Every test starts with a new file holding one document. The tests below take a parser context
  // from doc_, or build a context of their own when the format version has to vary.
  void SetUp() override {
    EditingTest::SetUp();
    CXPLKTVFFile* file = NewFile();
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
    doc_ = static_cast<CXPLDocument*>(doc);
  }

  /// A collection of the given units in a context of the given format version.
  static std::unique_ptr<CXPLBaseUnitCollection> Collection(
      CXPLParserContext* context, std::vector<std::unique_ptr<CXPLBaseUnit>> units) {
    auto list = std::make_unique<CXPLBaseUnitCollection>();
    list->SetParserContext(context);
    // Context and parent are set before the move, since unit is null afterwards. The parent
    // pointer stays good when the list is returned: only the unique_ptr moves, the collection
    // itself keeps its address.
    for (auto& unit : units) {
      unit->SetParserContext(context);
      unit->SetParent(list.get());
      list->m_pUnits.push_back(std::move(unit));
    }
    return list;
  }
};

// The maker keeps the editors that unit classes name for themselves; every other unit gets
// the base unit editor.
TEST_F(UnitEditorsTest, UnitClassesKeepTheirOwnEditors) {
  CXPLFont font;
  EXPECT_NE(nullptr, EditorOf<CXPLFontEditor>(&font));
  CXPLEmbeddedFontCluster cluster;
  EXPECT_NE(nullptr, EditorOf<CXPLEmbeddedFontClusterEditor>(&cluster));
  CXPLImage image;
  EXPECT_NE(nullptr, EditorOf<CXPLBaseUnitEditor>(&image));
}

TEST_F(UnitEditorsTest, TemporaryIDsLandAboveTheStoredMaximum) {
  CXPLParserContext* context = doc_->GetParserContext();
  // The maximum sets where temporary ids land: with 120 stored, id -3 is written as 120 + 3 = 123.
  // Id 42 is written as it stands although it lies below the maximum, and 0 does not count as
  // temporary.
  context->SetMaxUnitID(120);
  struct Case {
    const char* name;
    long id;
    const char* expect;
  };
  const Case kCases[] = {
      {"temporary", -3, "ID=\"123\""},
      {"stored", 42, "ID=\"42\""},
      {"zero", 0, "ID=\"0\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLImage image;
    image.SetParserContext(context);
    image.SetID(c.id);
    auto* editor = EditorOf<CXPLBaseUnitEditor>(&image);
    ASSERT_NE(nullptr, editor);
    // Starts at a value no case expects, so a result that was never filled in cannot pass for
    // success.
    long rc = -1;
    const std::string xml = edit_test::Written(
        L"Image", [&](IEosXMLSAXWriter* w) { return editor->WriteBaseUnitAttributes(w); }, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_NE(std::string::npos, xml.find(c.expect)) << xml;
  }
}

// What a collection writes by unit kind, format version and subset: a gate that is not met
// writes nothing and succeeds.
TEST_F(UnitEditorsTest, CollectionGatesByVersionAndSubset) {
  using Make = std::function<std::vector<std::unique_ptr<CXPLBaseUnit>>()>;
  // Takes ownership of the raw unit and gives it id 7. The callers keep using their typed pointer
  // only until this call.
  auto one = [](CXPLBaseUnit* unit) {
    std::vector<std::unique_ptr<CXPLBaseUnit>> units;
    unit->SetID(7);
    units.emplace_back(unit);
    return units;
  };
  // The units come from factories, not ready-made lists, because Collection moves them into the
  // list it builds; each case needs a fresh set.
  const Make scripts = [&] { return one(new CXPLScript()); };
  // A control is written only with a size.
  const Make buttons = [&] {
    auto* button = new CXPLButton();
    button->m_dWidth = button->m_dHeight = 10;
    return one(button);
  };
  const Make videos = [&] {
    auto* video = new CXPLVideo();
    video->m_file = L"/Doc_0/Res/clip.mp4";  // a video is written with the file it names
    return one(video);
  };
  const Make clusters = [&] {
    // The cluster, id 7, comes first and the plain image, id 8, second, both in one collection.
    // That lets a case see the cluster left out while the image beside it is still written.
    auto units = one(new CXPLImageFileCluster());
    auto* image = new CXPLImage();
    units.emplace_back(image);
    image->SetID(8);
    // An image is written with the picture it names.
    auto* file = new CXPLImageFileData();
    file->m_file = L"/Doc_0/Res/Image_8.png";
    file->m_file.SetParent(image);
    // Hands the file data over to the image, which owns it from here on.
    image->m_data.m_pData.reset(file);
    return units;
  };
  const Make none = [] { return std::vector<std::unique_ptr<CXPLBaseUnit>>(); };
  // docVersion is the version the units' context carries, while subset and version are what the
  // write is asked for. They are separate because the cluster cases depend on the two versions
  // differing or agreeing.
  struct Case {
    const char* name;
    Make units;
    KTVF_VERSION docVersion;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    long rc;
    const char* present;  // null: nothing written
    const char* absent;
  };
  // Gates are tested from both sides: scripts give nothing at 0x101 and an element at 0x102,
  // controls nothing at 0x100 and an element at 0x101. The empty collection is the one case with
  // an error code; an unmet gate returns 0.
  const Case kCases[] = {
      {"scripts at 1.1", scripts, 0x102, 16, 0x101, 0, nullptr, nullptr},
      {"scripts at 1.2 in subset P", scripts, 0x102, 2, 0x102, 0, nullptr, nullptr},
      {"scripts at 1.2", scripts, 0x102, 16, 0x102, 0, "<Scripts><Script", nullptr},
      {"controls in subset A", buttons, 0x102, 1, 0x102, 0, nullptr, nullptr},
      {"controls at 1.0", buttons, 0x102, 16, 0x100, 0, nullptr, nullptr},
      {"controls at 1.1", buttons, 0x102, 16, 0x101, 0, "<Controls><Button", nullptr},
      {"media in subset A", videos, 0x102, 1, 0x102, 0, nullptr, nullptr},
      {"media", videos, 0x102, 16, 0x102, 0, "<Media><Video", nullptr},
      {"cluster dropped from 1.1 to 1.2", clusters, 0x101, 16, 0x102, 0, "<Images><Image",
       "ImageFileCluster"},
      {"cluster kept at 1.1", clusters, 0x101, 16, 0x101, 0, "<Images><ImageFileCluster", nullptr},
      {"empty collection", none, 0x102, 16, 0x102, XPLR_UED_NOKIND, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared ahead of the list, so it is destroyed after the units that were given its address.
    CXPLParserContext context(L"");
    context.SetKTVFVersionSpec(c.docVersion, 16);
    auto list = Collection(&context, c.units());
    auto* editor = EditorOf<CXPLBaseUnitCollectionEditor>(list.get());
    ASSERT_NE(nullptr, editor);
    long rc = -1;
    const std::string xml = edit_test::Written(
        L"Res", [&](IEosXMLSAXWriter* w) { return editor->Write(w, c.subset, c.version); }, &rc);
    EXPECT_EQ(c.rc, rc);
    if (c.present) {
      EXPECT_NE(std::string::npos, xml.find(c.present)) << xml;
    } else {
      // The count includes the "Res" wrapper put round the editor's output, so 1 means the editor
      // added no element.
      EXPECT_EQ(1, ElementCount(xml)) << xml;  // the root alone
    }
    if (c.absent) { EXPECT_EQ(std::string::npos, xml.find(c.absent)) << xml; }
  }
}

// [Font 4, EmbeddedFontCluster 9, Font 2, EmbeddedFontCluster 7] reads clusters first, each
// kind in its order.
TEST_F(UnitEditorsTest, RegularizePutsClustersFirst) {
  std::vector<std::unique_ptr<CXPLBaseUnit>> units;
  // The ids are deliberately out of numeric order. The expected 9, 7, 4, 2 shows a stable split by
  // kind; a sort by id within each kind would give 7, 9, 2, 4.
  const long ids[] = {4, 9, 2, 7};
  for (long id : ids) {
    CXPLBaseUnit* unit = nullptr;
    if (id == 9 || id == 7) {
      unit = new CXPLEmbeddedFontCluster();
    } else {
      unit = new CXPLFont();
    }
    unit->SetID(id);
    units.emplace_back(unit);
  }
  auto list = Collection(doc_->GetParserContext(), std::move(units));
  EditorOf<CXPLBaseUnitCollectionEditor>(list.get())->Regularize();
  std::vector<long> order;
  for (const auto& unit : list->m_pUnits) order.push_back(unit->GetID());
  EXPECT_EQ((std::vector<long>{9, 7, 4, 2}), order);
}

// A video's poster leaves its image collection for a collection of its own; a missing id
// changes nothing and says so.
TEST_F(UnitEditorsTest, VideoPostersMoveToTheirOwnCollection) {
  CXPLParserContext* context = doc_->GetParserContext();
  std::vector<std::unique_ptr<CXPLBaseUnit>> images;
  for (long id : {5, 6}) {
    images.emplace_back(new CXPLImage());
    images.back()->SetID(id);
  }
  // Taken before the vector is moved away. Moving the owners leaves the image at the same address,
  // so the pointer still serves for the video's link and for the identity check at the end.
  CXPLImage* poster = static_cast<CXPLImage*>(images[1].get());
  auto imageList = Collection(context, std::move(images));
  std::vector<std::unique_ptr<CXPLBaseUnit>> media;
  auto* video = new CXPLVideo();
  video->SetID(9);
  video->m_pPoster = std::make_unique<__XPL_VIDEO_POSTER>();
  video->m_pPoster->m_nImage = 6;
  video->m_pPoster->m_pImage = poster;
  media.emplace_back(video);
  auto videoList = Collection(context, std::move(media));

  auto* imagesEditor = EditorOf<CXPLBaseUnitCollectionEditor>(imageList.get());
  // No image has id 77. Both images must survive this call, as the counts after the extraction
  // start from two.
  EXPECT_EQ(0, imagesEditor->RemoveBaseUnit(77, true));
  // Called on the video collection's editor, which knows the posters, while the image itself is
  // found in one of the collections passed in. Here that is imageList, which drops from {5, 6} to
  // {5}.
  auto posters = EditorOf<CXPLBaseUnitCollectionEditor>(videoList.get())
                     ->ExtractVideoPosters({imageList.get(), videoList.get()});
  ASSERT_NE(nullptr, posters);
  ASSERT_EQ(1u, posters->GetUnitCount());
  // Compares addresses, not ids: the image must be moved into the new collection, not copied.
  EXPECT_EQ(poster, posters->GetUnitByIndex(0));
  ASSERT_EQ(1u, imageList->GetUnitCount());
  EXPECT_EQ(5, imageList->GetUnitByIndex(0)->GetID());
  // Nothing left to pull out: none.
  EXPECT_EQ(nullptr, EditorOf<CXPLBaseUnitCollectionEditor>(videoList.get())
                         ->ExtractVideoPosters({imageList.get()}));
}

TEST_F(UnitEditorsTest, ReferenceListEntries) {
  CXPLReferenceObjList list;
  auto* editor = EditorOf<CXPLReferenceObjListEditor>(&list);
  ASSERT_NE(nullptr, editor);
  long a[] = {12, 40, 7}, b[] = {1}, c[] = {2, 3};
  // A default entry names no ids and is refused, so it does not count towards the three entries
  // expected below.
  __XEK_PIECEREFERENCEOBJ entry;
  EXPECT_EQ(DKR_INVALIDARG, editor->AddReferenceObj(entry));  // no ids
  // The fields are style, id array and id count, so this is style 5 with the three ids of a.
  entry = {5, a, 3};
  ASSERT_EQ(0, editor->AddReferenceObj(entry));
  entry = {0, b, 1};
  ASSERT_EQ(0, editor->AddReferenceObj(entry));
  entry = {3, c, 2};
  ASSERT_EQ(0, editor->InsertReferenceObj(99, entry));  // past the end: appended
  ASSERT_EQ(3u, list.GetReferenceObjCount());
  EXPECT_EQ(DKR_INVALIDARG, editor->MoveReferenceObj(1, 1));
  // The two entries change places, and the middle one stays. Styles 5, 0, 3 become 3, 0, 5; taking
  // the entry out and inserting it again would have given 0, 3, 5.
  ASSERT_EQ(0, editor->MoveReferenceObj(0, 2));  // [A B C] -> [C B A]
  EXPECT_EQ(3, list.m_pRefs[0]->m_nStyle);
  EXPECT_EQ(0, list.m_pRefs[1]->m_nStyle);
  EXPECT_EQ(5, list.m_pRefs[2]->m_nStyle);

  long rc = -1;
  const std::string xml = edit_test::Written(
      L"Piece", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102); }, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, xml.find("RefIDList=\"[12 40 7]\"")) << xml;
  // The search text has RefIDList directly after the element name, so it would not match if a
  // style attribute were written in between.
  EXPECT_NE(std::string::npos, xml.find("<ReferenceObj RefIDList=\"[1]\"")) << xml;  // style 0

  // Cloned before the list is cleared, so that the count taken at the end can tell a separate copy
  // from shared entries.
  std::unique_ptr<CXPLReferenceObjList> copy = editor->Clone(doc_->GetParserContext());
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(3u, copy->GetReferenceObjCount());
  ASSERT_EQ(0, editor->ClearReferenceObjs());
  EXPECT_EQ(0u, list.GetReferenceObjCount());
  // Only the result code matters here, so the text is dropped. Unlike a collection whose gate is
  // not met, an empty reference list reports an error when written.
  edit_test::Written(
      L"Piece", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102); }, &rc);
  EXPECT_EQ(XPLR_RLED_EMPTY, rc);
  EXPECT_EQ(3u, copy->GetReferenceObjCount());  // the copy is deep
}

}  // namespace
