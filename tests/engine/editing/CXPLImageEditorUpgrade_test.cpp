// A 1.1 book whose pictures live in an image file cluster, saved as 1.2: each picture becomes
// a bitmap file of its own, which the save must store. The bitmap is checked against the
// cluster picture by a decoder outside the engine, and the page drawn from the new package
// must look as it did from the old one.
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

}  // namespace
