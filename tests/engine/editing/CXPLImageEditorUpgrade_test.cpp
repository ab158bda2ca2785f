// A 1.1 book whose pictures live in an image file cluster, saved as 1.2: each picture becomes
// a bitmap file of its own, which the save must store. The bitmap is checked against the
// cluster picture by a decoder outside the engine, and the page drawn from the new package
// must look as it did from the old one. The same book at 1.2 saved as 1.1 carries its cluster
// in the version-1 form the older format reads, and at 1.2 as it was.
#include "engine/editing/CXPLImageEditor.h"

#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <string>

namespace {

using image_test::Differing;
using image_test::Painted;

std::string Narrow(const CUnicodeString& s) {
  return std::string(s.GetBuffer(), s.GetBuffer() + s.Length());
}

class ImageUpgradeTest : public edit_test::EditingTest {
 protected:
  void TearDown() override {
    if (saved_) XEK_DestroyKTVFFile(saved_);
    edit_test::EditingTest::TearDown();
  }
  CXPLDocument* OpenSaved(const std::string& path) {
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    saved_ = static_cast<CXPLKTVFFile*>(file);
    if (!saved_ || saved_->Open(ktvf_test::W(path).c_str(), 0) != 0) return nullptr;
    IXEKDoc* doc = nullptr;
    return saved_->OpenDoc(doc, 0) == 0 ? static_cast<CXPLDocument*>(doc) : nullptr;
  }
  CXPLKTVFFile* saved_ = nullptr;
};

TEST_F(ImageUpgradeTest, ClusterPicturesAreStoredAsBitmapsWhenSavedAs12) {
  ASSERT_NE(nullptr, Open("v11_cluster.ktvf"));
  ASSERT_EQ(0x101, Context()->Version());
  image_test::Canvas before(500);
  ASSERT_EQ(0, image_test::RenderPage(*doc_, 1, before));
  ASSERT_GT(Painted(before), 500);

  const std::string target = work_ / "upgraded.ktvf";
  ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), 0x102, 16));
  int status = -1;
  const std::string verify = edit_test::PkgCheck("verify '" + target + "'", &status);
  EXPECT_EQ(0, status) << verify;

  struct Case {
    const char* name;
    long id;
    int index;  // in the cluster
    int bits;
  };
  const Case kCases[] = {
      {"24-bit colour picture", 30, 1, 24},
      {"8-bit grey picture", 31, 2, 8},
  };
  const std::string resources = edit_test::PartText(target, "/Doc_1/Res/Public.xml", work_.path());
  EXPECT_EQ(std::string::npos, resources.find("ImageFileEx")) << resources;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* image = dynamic_cast<CXPLImage*>(
        XPLLookUpBaseUnit(doc_->GetResourceCollection(), c.id, XEK_UNIT_IMAGE));
    ASSERT_NE(nullptr, image);
    auto* editor = dynamic_cast<CXPLImageEditor*>(image->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    const std::string location = Narrow(editor->GetTempImageFileLoc());
    const std::string name = "Image_" + std::to_string(c.id) + ".bmp";
    ASSERT_GE(location.size(), name.size());
    EXPECT_EQ(name, location.substr(location.size() - name.size()));
    EXPECT_NE(std::string::npos, resources.find(name)) << resources;
    const std::string check = edit_test::Shell(
        "python3 -B " + qx::test::SourceDir() + "/tests/engine/editing/cluster_bitmap_check.py '" +
            target + "' '" + location + "' '" + path_ + "' /Doc_1/Images/cluster.ifc " +
            std::to_string(c.index) + " " + std::to_string(c.bits),
        &status);
    EXPECT_EQ(0, status) << check;
  }

  CXPLDocument* upgraded = OpenSaved(target);
  ASSERT_NE(nullptr, upgraded);
  ASSERT_EQ(0x102, upgraded->GetParserContext()->Version());
  image_test::Canvas after(500);
  ASSERT_EQ(0, image_test::RenderPage(*upgraded, 1, after));
  EXPECT_EQ(0, Differing(before, after)) << "painted before " << Painted(before) << ", after "
                                         << Painted(after);
}

// The cluster book written at 1.2, saved as 1.1 and as 1.2: the cluster file's version (its
// header after "!IFC", as the package checker reads it) is 1 in the 1.1 copy and stays 2 at
// 1.2, and page 1 looks as it did in both.
TEST_F(ImageUpgradeTest, A12ClusterSavedAs11IsWrittenInItsVersionOneForm) {
  const std::string book = "v12_cluster.ktvf";
  int status = -1;
  const std::string made = edit_test::Shell(
      "python3 -B -c \"import sys; sys.path.insert(0, '" + qx::test::SourceDir() +
          "/tests/engine/model'); import ktvf_fixtures as k; k.write('" + work_.path() +
          "', '" + book + "', k.cluster_book('1.2'))\"",
      &status);
  ASSERT_EQ(0, status) << made;
  path_ = work_ / book;
  ASSERT_NE(nullptr, Reopen());
  ASSERT_EQ(0x102, Context()->Version());
  image_test::Canvas before(500);
  ASSERT_EQ(0, image_test::RenderPage(*doc_, 1, before));
  ASSERT_GT(Painted(before), 500);

  struct Case {
    const char* name;
    KTVF_VERSION version;
    int clusterVersion;
  };
  const Case kCases[] = {{"saved as 1.1", 0x101, 1}, {"saved as 1.2", 0x102, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string target = work_ / ("cluster_" + std::to_string(c.version) + ".ktvf");
    ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), c.version, 16));
    const std::string listing = edit_test::PkgCheck(
        "cat '" + target + "' /Doc_1/Images/cluster.ifc > '" + work_.path() + "/c.ifc'", &status);
    ASSERT_EQ(0, status) << listing;
    const std::string ifc = edit_test::PkgCheck("ifc '" + work_.path() + "/c.ifc'", &status);
    ASSERT_EQ(0, status) << ifc;
    EXPECT_NE(std::string::npos, ifc.find("ifc: version " + std::to_string(c.clusterVersion) + " "))
        << ifc;
    CXPLDocument* copy = OpenSaved(target);
    ASSERT_NE(nullptr, copy);
    image_test::Canvas after(500);
    ASSERT_EQ(0, image_test::RenderPage(*copy, 1, after));
    EXPECT_EQ(0, Differing(before, after));
    XEK_DestroyKTVFFile(saved_);
    saved_ = nullptr;
  }
}

}  // namespace
