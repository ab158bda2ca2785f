// Resources of a document read from a fixture package: the lookup chain (page before
// document, first-listed part first), base folders, a part that does not read, image file
// clusters; the road map's new locations; and the editors of parts and lists (units go into
// the collection of their kind, refused units are freed, parts move in and out of a list).
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLResourceEditor.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/support/heapmeter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Only file_ is torn down; doc_ and docRes_ are pointers obtained through it, which no test
// releases, so none of the three may be used after TearDown.
class Resources : public ktvf_test::Engine {
 protected:
  void SetUp() override {
    ktvf_test::Engine::SetUp();
    file_ = OpenFile("v12_full.ktvf");
    // ASSERT returns from SetUp at once on failure, before the next call goes through file_;
    // GoogleTest then skips the test body.
    ASSERT_NE(nullptr, file_);
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    docRes_ = doc_->GetResourceCollection();
    ASSERT_NE(nullptr, docRes_);
  }
  void TearDown() override {
    // The file goes before the base fixture's TearDown, the reverse of the order in SetUp.
    XEK_DestroyKTVFFile(file_);
    ktvf_test::Engine::TearDown();
  }

  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
  CXPLResourceCollection* docRes_ = nullptr;
};

/// A new unit of type U with the id.
template <typename U>
U* Unit(long id) {
  // The unit is a bare allocation with no owner yet. The tests hand it to AddBaseUnit, which takes
  // it whether it accepts or refuses it, so a caller must not delete it afterwards.
  auto* unit = new U();
  unit->SetID(id);
  return unit;
}

/// The bytes the fixture script writes for a bitmap of the cluster.
std::string Bitmap(int w, int h, int seed) {
  // Three bytes a pixel, each row rounded up to a multiple of 4. Width 3 needs 9 bytes and gets
  // 12, width 2 needs 6 and gets 8, width 4 fills 12 exactly.
  int row = (w * 3 + 3) / 4 * 4;
  std::string out;
  // The pattern runs on through the row padding, so a comparison covers the padding bytes too.
  // Seed 1 starts 7, 20, 33.
  for (int i = 0; i < row * h; ++i) out += static_cast<char>((seed * 7 + i * 13) % 256);
  return out;
}

TEST_F(Resources, PartsAndBaseFolders) {
  // The second part is not well-formed: it stays in the list, empty.
  ASSERT_EQ(3u, docRes_->GetResourceCount());
  struct Case {
    unsigned index;
    const wchar_t* location;
    const wchar_t* base;
    size_t units;
  };
  // The order of the rows is the order in which the document lists its parts, and LookupOrder
  // relies on it when it takes parts 0 and 2.
  const Case kCases[] = {
      {0, L"/Doc_1/Res/Public.xml", L"/Doc_1/Images/", 4},
      {1, L"/Doc_1/Res/Broken.xml", nullptr, 0},
      {2, L"/Doc_1/Res/Third.xml", L"/Doc_1/Res/Third/", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    CXPLSingleResource* part = docRes_->GetResourceByIndex(c.index);
    ASSERT_NE(nullptr, part);
    EXPECT_STREQ(c.location, part->m_strLocation.GetBuffer());
    // A null base in the table means that the base folder is not compared, as for the part that
    // does not read.
    if (c.base) {
      EXPECT_STREQ(c.base, part->m_strBaseLoc.GetBuffer());
    }
    EXPECT_EQ(c.units, part->GetUnitRegistry()->AllUnits().size());
  }
  // Valid indexes are 0 to 2 here; an index equal to the count gives null.
  EXPECT_EQ(nullptr, docRes_->GetResourceByIndex(3));
}

TEST_F(Resources, LookupOrder) {
  std::vector<CUnicodeString> pageLocs{CUnicodeString(L"/Doc_1/Pages/PageRes.xml")};
  // The page's collection is built by hand, with the document's collection as its parent. That
  // link is what lets a lookup that starts at the page go on to the document.
  CXPLResourceCollection page(doc_, CUnicodeString(L"/Doc_1/Pages/"), docRes_);
  ASSERT_EQ(0, page.Parse(&pageLocs));
  CXPLSingleResource* first = docRes_->GetResourceByIndex(0);
  CXPLSingleResource* third = docRes_->GetResourceByIndex(2);
  // The local lookup does not climb to the parent, so it pins down which object each container
  // holds. The table below compares the chained lookup against these pointers.
  CXPLBaseUnit* pageDraw = XPLLocalLookUpBaseUnit(&page, 5, XEK_UNIT_DRAWPARAM);
  CXPLBaseUnit* docDraw = XPLLocalLookUpBaseUnit(first, 5, XEK_UNIT_DRAWPARAM);
  ASSERT_NE(nullptr, pageDraw);
  ASSERT_NE(nullptr, docDraw);
  // Both containers hold a unit 5 of the same type. Were they one object, the case where the page
  // wins would prove nothing.
  EXPECT_NE(pageDraw, docDraw);
  struct Case {
    const char* name;
    CXPLResource* start;
    long id;
    XEK_UNIT_TYPE type;
    CXPLBaseUnit* expect;
  };
  // Results are compared by address, because units 5 and 7 exist more than once under the same id
  // and type. Unit 7 is in parts 0 and 2: from the collection part 0 answers, from part 2 itself
  // its own does.
  const Case kCases[] = {
      {"the page's unit 5 wins", &page, 5, XEK_UNIT_DRAWPARAM, pageDraw},
      {"the document's from the document", docRes_, 5, XEK_UNIT_DRAWPARAM, docDraw},
      {"first-listed part wins for 7", docRes_, 7, XEK_UNIT_COLORSPACE,
       XPLLocalLookUpBaseUnit(first, 7, XEK_UNIT_COLORSPACE)},
      {"a part finds its own 7 first", third, 7, XEK_UNIT_COLORSPACE,
       XPLLocalLookUpBaseUnit(third, 7, XEK_UNIT_COLORSPACE)},
      {"the page reaches the document", &page, 8, XEK_UNIT_COLORSPACE,
       XPLLocalLookUpBaseUnit(third, 8, XEK_UNIT_COLORSPACE)},
      {"any type", docRes_, 5, XEK_UNIT_ANY, docDraw},
      {"wrong type", docRes_, 5, XEK_UNIT_FONT, nullptr},
      {"type out of range", docRes_, 5, 99, nullptr},
      {"unknown id", &page, 404, XEK_UNIT_ANY, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, XPLLookUpBaseUnit(c.start, c.id, c.type));
  }
  // Guards the two cases for unit 7 above: they tell the parts apart only if these are different
  // objects.
  EXPECT_NE(XPLLocalLookUpBaseUnit(first, 7, XEK_UNIT_COLORSPACE),
            XPLLocalLookUpBaseUnit(third, 7, XEK_UNIT_COLORSPACE));
  EXPECT_EQ(nullptr, XPLLocalLookUpBaseUnit(&page, 7, XEK_UNIT_COLORSPACE));  // no parent search
}

TEST_F(Resources, APageReadsItsOwnParts) {
  // Page numbers start at 1. The page is fetched first because its resources are asked for by page
  // number below and are expected to be there with it.
  IXEKPage* page = doc_->GetPage(1u);
  ASSERT_NE(nullptr, page);
  CXPLResourceCollection* own = doc_->GetPageResources(1);
  ASSERT_NE(nullptr, own);
  ASSERT_EQ(1u, own->GetResourceCount());
  EXPECT_STREQ(L"/Doc_1/Pages/PageRes.xml", own->GetResourceByIndex(0)->m_strLocation.GetBuffer());
  CXPLBaseUnit* pageDraw = XPLLookUpBaseUnit(own, 5, XEK_UNIT_DRAWPARAM);
  ASSERT_NE(nullptr, pageDraw);
  EXPECT_NE(XPLLookUpBaseUnit(docRes_, 5, XEK_UNIT_DRAWPARAM), pageDraw);  // the page's wins
  EXPECT_NE(nullptr, XPLLookUpBaseUnit(own, 7, XEK_UNIT_COLORSPACE));   // the document's next
  EXPECT_EQ(nullptr, doc_->GetPageResources(2));
  // The page has to be released before the cache is trimmed, since a page that a client holds
  // outlives a trim.
  doc_->ReleasePage(page);
  // Fetched and released in one go, so that the trim below meets two pages that this test no
  // longer holds.
  doc_->ReleasePage(doc_->GetPage(2u));
  doc_->SetPageCacheCapacity(0);  // both pages go, page 1 with its resources
  // The pointers page and own are stale from here on; the collection is asked for again by number
  // instead of through own.
  EXPECT_EQ(nullptr, doc_->GetPageResources(1));
}

TEST_F(Resources, ImageFileClusters) {
  // The lookup returns the base type. The cast gives null both for a missing unit and for one of
  // another class, so the assertion below covers both.
  auto* cluster = dynamic_cast<CXPLImageFileCluster*>(
      XPLLookUpBaseUnit(docRes_, 20, XEK_UNIT_IMAGEFILECLUSTER));
  ASSERT_NE(nullptr, cluster);
  // For a cluster the base location is the path of the cluster file itself, not a folder as it is
  // for a part.
  EXPECT_STREQ(L"/Doc_1/Images/cluster.ifc", cluster->m_strBaseLoc.GetBuffer());
  std::vector<CUnicodeString> locs;
  cluster->GetReferendedLocs(locs);
  ASSERT_EQ(1u, locs.size());
  struct Case {
    const char* name;
    int number;
    long rc;
    unsigned width, height;
    std::string bits;
  };
  // Image numbers start at 1 and run on across sections: number 3 is the first image of the second
  // section. With row padding the expected lengths are 24, 36 and 40 bytes.
  const Case kCases[] = {
      {"image 1", 1, 0, 4, 2, Bitmap(4, 2, 1)},
      {"image 2", 2, 0, 3, 3, Bitmap(3, 3, 2)},
      {"second section", 3, 0, 2, 5, Bitmap(2, 5, 4)},
      {"number 0", 0, XPLR_IFC_NOIMAGE, 0, 0, ""},
      {"past the end", 9, XPLR_IFC_NOIMAGE, 0, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so a refused number must end with null bits and zero sizes and cannot
    // pass or fail on values from the case before.
    unsigned char* bits = nullptr;
    unsigned length = 0, width = 0, height = 0;
    EXPECT_EQ(c.rc, cluster->GetImageData(c.number, bits, length, width, height));
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
    // The length is compared along with the content, as the string is built from the returned
    // length. The bits are only read here and not deleted, unlike the buffer of GetIFCV1Data
    // below.
    EXPECT_EQ(c.bits, bits ? std::string(reinterpret_cast<char*>(bits), length) : "");
  }
  unsigned char* v1 = nullptr;
  unsigned v1Length = 0;
  EXPECT_EQ(0, cluster->GetIFCV1Data(v1, v1Length));
  EXPECT_NE(nullptr, v1);
  EXPECT_GT(v1Length, 0u);
  // This buffer belongs to the caller and was allocated as an array.
  delete[] v1;

  // A cluster whose file is missing is read once, logged once, and answers from then on.
  auto* missing = dynamic_cast<CXPLImageFileCluster*>(
      XPLLookUpBaseUnit(docRes_, 21, XEK_UNIT_IMAGEFILECLUSTER));
  ASSERT_NE(nullptr, missing);
  CXPLParserLogger& logger = missing->GetParserContext()->Logger();
  // Logging has to be on before the first read of the missing file. That read is the one that
  // logs, and the second call must add nothing to the count.
  logger.SetEnabled(true);
  const unsigned before = logger.GetLogCount();
  unsigned char* bits = nullptr;
  unsigned length = 0, width = 0, height = 0;
  EXPECT_EQ(XPLR_IFC_NOREADER, missing->GetImageData(1, bits, length, width, height));
  EXPECT_EQ(XPLR_IFC_NOREADER, missing->GetImageData(1, bits, length, width, height));
  EXPECT_EQ(before + 1, logger.GetLogCount());
  logger.SetEnabled(false);
}

TEST_F(Resources, RoadMapNamesNewParts) {
  CXPLRoadMap* map = doc_->GetParserContext()->RoadMap();
  ASSERT_NE(nullptr, map);
  EXPECT_STREQ(L"/Doc_1/", map->GetDocFolder().GetBuffer());
  struct Case {
    const char* name;
    // Each case wraps one call to the map, so that generators with different parameters can share
    // a single loop.
    std::function<long(CUnicodeString&)> make;
    const wchar_t* expect;
  };
  // The rows depend on their order, because the map remembers each name it hands out. Page 3 asked
  // for three times gives Page_3, Page_3(2) and Page_3(3). The document index is one less than the
  // number in the folder: 2 gives Doc_3, and 0 gives Doc_1(2) because Doc_1 is taken.
  const Case kCases[] = {
      {"page 3", [map](CUnicodeString& o) { return map->GenerateNewPageContentFileLoc(3, o); },
       L"/Doc_1/Page_3/Content.xml"},
      {"page 3 again", [map](CUnicodeString& o) { return map->GenerateNewPageContentFileLoc(3, o); },
       L"/Doc_1/Page_3(2)/Content.xml"},
      {"page 3 third", [map](CUnicodeString& o) { return map->GenerateNewPageContentFileLoc(3, o); },
       L"/Doc_1/Page_3(3)/Content.xml"},
      {"stored document", [map](CUnicodeString& o) { return map->GenerateNewDocFileLoc(0, o); },
       L"/Doc_1(2)/Document.xml"},
      {"new document", [map](CUnicodeString& o) { return map->GenerateNewDocFileLoc(2, o); },
       L"/Doc_3/Document.xml"},
      {"resource part", [map](CUnicodeString& o) {
         // Resource parts are numbered from the start, Res_1 and then Res_2, where pages first get
         // a plain name and only then a counter.
         return map->GenerateNewPageResFileLoc(CUnicodeString(L"/Doc_1/Page_3/"), o); },
       L"/Doc_1/Page_3/Res_1.xml"},
      {"second resource part", [map](CUnicodeString& o) {
         return map->GenerateNewPageResFileLoc(CUnicodeString(L"/Doc_1/Page_3/"), o); },
       L"/Doc_1/Page_3/Res_2.xml"},
      {"resource base", [map](CUnicodeString& o) {
         // The base comes back as a bare folder name, not as a full path, and a repeat puts an
         // underscore before the counter.
         return map->GenerateNewPageResBaseLoc(CUnicodeString(L"/Doc_1/Page_3/Res_2.xml"), o); },
       L"Res"},
      {"second resource base", [map](CUnicodeString& o) {
         return map->GenerateNewPageResBaseLoc(CUnicodeString(L"/Doc_1/Page_3/Res_2.xml"), o); },
       L"Res_(2)"},
      {"image", [map](CUnicodeString& o) {
         // The name is built from the given id and extension. The next row repeats the request and
         // gets the same name back, so an image name is not counted up as the others are.
         return map->GenerateNewImageResFileLoc(CUnicodeString(L"/Doc_1/Res/"),
                                                CUnicodeString(L"bmp"), CUnicodeString(L"17"),
                                                CUnicodeString(), o); },
       L"/Doc_1/Res/Image_17.bmp"},
      {"image again, same name", [map](CUnicodeString& o) {
         return map->GenerateNewImageResFileLoc(CUnicodeString(L"/Doc_1/Res/"),
                                                CUnicodeString(L"bmp"), CUnicodeString(L"17"),
                                                CUnicodeString(), o); },
       L"/Doc_1/Res/Image_17.bmp"},
      {"launch file", [map](CUnicodeString& o) {
         return map->GenerateNewLaunchActionFileLoc(CUnicodeString(), o); },
       L"/Doc_1/LaunchAction/File"},
      {"launch file again", [map](CUnicodeString& o) {
         return map->GenerateNewLaunchActionFileLoc(CUnicodeString(), o); },
       L"/Doc_1/LaunchAction/File(2)"},
      {"form data", [map](CUnicodeString& o) {
         return map->GenerateFormDataLoc(CUnicodeString(L"Form1"), true, o); },
       L"/Doc_1/Form1_DefaultData.xml"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CUnicodeString out;
    EXPECT_EQ(0, c.make(out));
    EXPECT_STREQ(c.expect, out.GetBuffer());
  }
  CUnicodeString lower;
  CXPLRoadMap other(nullptr);
  // The folder is given without its closing slash, and the names made from it still come out with
  // one.
  other.SetDocFolder(CUnicodeString(L"/Doc_1"));
  // The result is not checked; the call is there to take the name, so that the upper-case request
  // after it has to move on to (2).
  other.GenerateExtensionPartDataLoc(CUnicodeString(L"page"), lower);
  CUnicodeString upper;
  other.GenerateExtensionPartDataLoc(CUnicodeString(L"PAGE"), upper);
  EXPECT_STREQ(L"/Doc_1/Extension/PAGE(2).dat", upper.GetBuffer());  // taken without case
  // Clearing forgets the names handed out, so page 3 gets its plain name again although three
  // forms of it were given before.
  map->Clear();
  CUnicodeString again;
  EXPECT_EQ(0, map->GenerateNewPageContentFileLoc(3, again));
  EXPECT_STREQ(L"/Doc_1/Page_3/Content.xml", again.GetBuffer());
}

TEST_F(Resources, RoadMapNamesAgainWhatAFolderGaveBack) {
  CXPLRoadMap map(nullptr);
  map.SetDocFolder(CUnicodeString(L"/Doc_1/"));
  // The lambdas return std::wstring because out dies with the call, and so that the comparisons
  // below are by content and not by pointer.
  auto page = [&map](unsigned n) {
    CUnicodeString out;
    EXPECT_EQ(0, map.GenerateNewPageContentFileLoc(n, out));
    return std::wstring(out.GetBuffer());
  };
  auto resource = [&map](const wchar_t* folder) {
    CUnicodeString out;
    EXPECT_EQ(0, map.GenerateNewPageResFileLoc(CUnicodeString(folder), out));
    return std::wstring(out.GetBuffer());
  };
  EXPECT_EQ(L"/Doc_1/Page_3/Content.xml", page(3));
  EXPECT_EQ(L"/Doc_1/Page_3(2)/Content.xml", page(3));
  EXPECT_EQ(L"/Doc_1/Page_3(3)/Content.xml", page(3));
  EXPECT_EQ(L"/Doc_1/Page_3(4)/Content.xml", page(3));
  EXPECT_EQ(L"/Doc_1/Page_3/Res_1.xml", resource(L"/Doc_1/Page_3/"));
  EXPECT_EQ(L"/Doc_1/Page_3/Res_2.xml", resource(L"/Doc_1/Page_3/"));
  // Four page names and two resource names.
  EXPECT_EQ(6u, map.HandedOutCount());
  // A folder given back frees its own names only: its part and the resources under it.
  map.ReleaseUnder(CUnicodeString(L"/Doc_1/Page_3(2)/"));
  EXPECT_EQ(5u, map.HandedOutCount());
  // The freed (2) is the lowest gap and is filled first. With the gap closed, the next request
  // goes on after the highest number in use, 4, and gives (5).
  EXPECT_EQ(L"/Doc_1/Page_3(2)/Content.xml", page(3));
  EXPECT_EQ(L"/Doc_1/Page_3(5)/Content.xml", page(3));
  map.ReleaseUnder(CUnicodeString(L"/doc_1/PAGE_3/"));  // without case
  // Seven names were out after the two requests above. Page_3 gives back its content part, Res_1
  // and Res_2, which leaves the four numbered pages (2) to (5).
  EXPECT_EQ(4u, map.HandedOutCount());
  EXPECT_EQ(L"/Doc_1/Page_3/Res_1.xml", resource(L"/Doc_1/Page_3/"));
  EXPECT_EQ(L"/Doc_1/Page_3/Content.xml", page(3));
  // The plain name was the only gap, so after it the count continues at (6).
  EXPECT_EQ(L"/Doc_1/Page_3(6)/Content.xml", page(3));
  // A page made and dropped again and again keeps its plain name, past the counter's end.
  for (int i = 0; i < 2 * static_cast<int>(CXPLRoadMap::kMaxCounter); ++i) {
    CUnicodeString out;
    // ASSERT stops at the first bad round; EXPECT would repeat the failure for thousands of
    // rounds.
    ASSERT_EQ(0, map.GenerateNewPageContentFileLoc(9, out)) << i;
    ASSERT_STREQ(L"/Doc_1/Page_9/Content.xml", out.GetBuffer()) << i;
    map.ReleaseUnder(CUnicodeString(L"/Doc_1/Page_9/"));
  }
  // Without giving back, the numbered forms run out where they always did.
  CXPLRoadMap full(nullptr);
  full.SetDocFolder(CUnicodeString(L"/Doc_1/"));
  CUnicodeString last;
  // The plain name counts as the first form: k = 1 gives Page_1, k = 2 gives Page_1(2), and k =
  // 9999 gives Page_1(9999), the last one there is.
  for (unsigned k = 1; k <= CXPLRoadMap::kMaxCounter; ++k)
    ASSERT_EQ(0, full.GenerateNewPageContentFileLoc(1, last)) << k;
  EXPECT_STREQ(L"/Doc_1/Page_1(9999)/Content.xml", last.GetBuffer());
  // Filled beforehand to show that a failed request leaves the caller's string untouched.
  CUnicodeString kept(L"kept");
  EXPECT_EQ(DKR_FAILED, full.GenerateNewPageContentFileLoc(1, kept));
  EXPECT_STREQ(L"kept", kept.GetBuffer());
  full.Clear();
  EXPECT_EQ(0, full.GenerateNewPageContentFileLoc(1, kept));
  EXPECT_STREQ(L"/Doc_1/Page_1/Content.xml", kept.GetBuffer());
}

TEST_F(Resources, RoadMapRequestsCostTheSameHoweverManyCameBefore) {
  // Where the meter is not available the test is skipped, not passed, so such a run says nothing
  // about the cost.
  if (!qx::test::HeapMeter::Available())
    GTEST_SKIP() << "heap growth is measured in the optimised build";
  // Each request once tested every numbered form from the plain one: n requests for one page
  // built n^2 / 2 candidates.
  EXPECT_EQ("", qx::test::GrowthFault("one page asked for again and again", 16, 500, 8000,
                                      [](long long n) {
                                        // A new map for each measured size, so that a run pays
                                        // only for its own n requests. Testing every form from the
                                        // start would build about half a million candidates for n
                                        // = 1000.
                                        CXPLRoadMap map(nullptr);
                                        CUnicodeString out;
                                        for (long long i = 0; i < n; ++i)
                                          map.GenerateNewPageContentFileLoc(3, out);
                                      }));
}

}  // namespace

TEST_F(Resources, EditorPutsUnitsIntoTheCollectionOfTheirKind) {
  CXPLResourceCollection* list = docRes_;
  CXPLSingleResource* part = list->GetResourceByIndex(0);
  ASSERT_NE(nullptr, part);
  // The model's editor has no public interface: only the editing layer's hands one out.
  EXPECT_EQ(nullptr, part->QueryInterface(XEK_IID_IXEKResourceEditor));
  // The editor comes back as a base type; the cast checks that a part's own editor is of the
  // concrete class whose methods are used below.
  auto* editor = dynamic_cast<CXPLSingleResourceEditor*>(part->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(editor, part->GetEditorObj());  // made once

  // From the add below on, the part holds the font; the pointer is kept only to compare and
  // inspect it.
  CXPLFont* font = Unit<CXPLFont>(900);
  CXPLSingleResource* out = nullptr;
  ASSERT_EQ(0, editor->AddBaseUnit(font, 0, &out));
  EXPECT_EQ(part, out);
  EXPECT_EQ(font, XPLLookUpBaseUnit(list, 900, XEK_UNIT_FONT));
  // Adding the unit ties it to its part: it now sees the base folder of part 0, against which its
  // own relative locations can be resolved.
  ASSERT_NE(nullptr, font->m_pResBaseLoc);
  EXPECT_EQ(std::wstring(L"/Doc_1/Images/"), std::wstring(font->m_pResBaseLoc->GetBuffer()));
  // The unit's parent is the collection for its kind, and that collection leads back to the part.
  auto* fonts = dynamic_cast<CXPLBaseUnitCollection*>(font->GetParent());
  ASSERT_NE(nullptr, fonts);
  EXPECT_EQ(part, fonts->GetResource());
  EXPECT_TRUE(editor->IsModified());

  // A cluster joins the fonts' collection; refused units are freed (the sanitizer checks).
  auto* cluster = Unit<CXPLEmbeddedFontCluster>(901);
  // The out parameter may be null when the caller does not need to know which part took the unit.
  ASSERT_EQ(0, editor->AddBaseUnit(cluster, 0, nullptr));
  EXPECT_EQ(fonts, cluster->GetParent());
  struct Case {
    const char* name;
    CXPLBaseUnit* unit;
    long rc;
  };
  // The units are made while the table is built, and each is passed in exactly once: a refusal
  // frees it, so its pointer in the table must not be used again.
  const Case kCases[] = {
      {"null", nullptr, DKR_INVALIDARG},
      {"id 0", Unit<CXPLFont>(0), DKR_INVALIDARG},
      {"id held", Unit<CXPLFont>(900), XPLR_RESED_DUPLICATEID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, editor->AddBaseUnit(c.unit, 0, &out));
    // When the loop starts, out still points to the part from the first add, so null here shows
    // that a refusal clears it.
    EXPECT_EQ(nullptr, out);
  }
  // The font and the cluster; the three refused calls leave no record.
  EXPECT_EQ(2u, editor->AddedUnits().size());

  // After this the cluster is looked for by id only, as its pointer can no longer be relied on.
  ASSERT_EQ(0, editor->RemoveBaseUnit(cluster));
  EXPECT_EQ(nullptr, XPLLookUpBaseUnit(list, 901, XEK_UNIT_ANY));
  EXPECT_EQ(font, XPLLookUpBaseUnit(list, 900, XEK_UNIT_ANY));
  // Removing a unit that was added through this editor also takes it off the list of added units.
  EXPECT_EQ(1u, editor->AddedUnits().size());
  // On the stack on purpose: refusing to remove a unit that the part does not hold must not free
  // it.
  CXPLFont stray;
  stray.SetID(902);
  EXPECT_EQ(XPLR_RESED_NOTHELD, editor->RemoveBaseUnit(&stray));
}

TEST_F(Resources, EditorMovesPartsInAndOutOfAList) {
  CXPLResourceCollection* list = docRes_;
  EXPECT_EQ(nullptr, list->QueryInterface(XEK_IID_IXEKResourceCollectionEditor));
  auto* editor = dynamic_cast<CXPLResourceCollectionEditor*>(list->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  const unsigned before = list->GetResourceCount();
  CXPLSingleResource* part = XPLNewSingleResource(doc_, L"/Doc_1/Res/New.xml", nullptr);
  ASSERT_NE(nullptr, part);
  // Ownership passes to the list. The raw pointer stays usable only for as long as the part is
  // listed.
  ASSERT_EQ(0, editor->InsertResource(std::unique_ptr<CXPLSingleResource>(part), 0));
  ASSERT_EQ(before + 1, list->GetResourceCount());
  EXPECT_EQ(part, list->GetResourceByIndex(0));
  // Inserting also sets the parent, which links the new part into the lookup chain.
  EXPECT_EQ(list, part->GetParentResource());
  // Listed already: not taken twice, and still the list's.
  EXPECT_EQ(DKR_INVALIDARG, editor->InsertResource(std::unique_ptr<CXPLSingleResource>(part), 3));

  // A unit in the new first part is found before the others.
  auto* partEditor = static_cast<CXPLSingleResourceEditor*>(part->GetEditorObj());
  // The part is already listed when it gets the unit, so the lookup through the list has to see
  // later changes to a part.
  ASSERT_EQ(0, partEditor->AddBaseUnit(Unit<CXPLFont>(950), 0, nullptr));
  EXPECT_NE(nullptr, XPLLookUpBaseUnit(list, 950, XEK_UNIT_FONT));

  // The list now holds before + 1 parts, so this index is one past the last: with 3 parts at the
  // start there are 4, and index 4 is refused.
  EXPECT_EQ(XPLR_RESED_NOTHELD, editor->RemoveResource(before + 1));
  // Index 0 is the new part. Its unit 950 leaves the lookup with it, and neither part nor
  // partEditor may be used after this.
  ASSERT_EQ(0, editor->RemoveResource(0));
  EXPECT_EQ(before, list->GetResourceCount());
  EXPECT_EQ(nullptr, XPLLookUpBaseUnit(list, 950, XEK_UNIT_FONT));
}
