// The image unit editor on a new page of a copied package: a picture set from a local file
// stored byte for byte under the resource folder, a cluster picture of a 1.1 document written
// as a bitmap file of its own at 1.2, and substitutions replaced without touching files that
// are not the unit's alone; a substitution replaced through its file reads back at once.
#include "engine/editing/CXPLImageEditor.h"

#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <cwchar>
#include <string>

using edit_test::Narrow;
using edit_test::UnitXML;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ImageEditorTest : public edit_test::PageUnitTest {
 protected:
  CXPLImage* NewImage(CXPLImageEditor*& editor) {
    return AddUnit<CXPLImage>(XEK_UNIT_IMAGE, editor);
  }
  /// A small PNG made from a fixed seed.
  std::string MakePng(const std::string& name, int seed) {
    const std::string path = work_ / name;
    const std::string script =
        "import random, struct, sys, zlib\n"
        "random.seed(" + std::to_string(seed) + ")\n"
        "w, h = 7, 5\n"
        "rows = b''.join(b'\\x00' + bytes(random.randrange(256) for _ in range(3 * w))"
        " for _ in range(h))\n"
        "def chunk(t, d):\n"
        "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0,"
        " 0)) + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(png)\n";
    const std::string scriptPath = work_ / (name + ".py");
    EXPECT_TRUE(qx::test::WriteFile(scriptPath, script));
    int status = -1;
    const std::string out = edit_test::Shell("python3 -B " + scriptPath + " " + path, &status);
    EXPECT_EQ(0, status) << out;
    return path;
  }
  static __DKFILEINFO Info(const wchar_t* ext, const std::string& bytes) {
    __DKFILEINFO info;
    std::wcsncpy(info.name, ext, 31);
    info.length = static_cast<int32_t>(bytes.size());
    info.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    return info;
  }
};

// The converter's road for a picture: SetImage names "Image_<id>.png" under the page's
// resource folder, and the save stores the file there unchanged.
TEST_F(ImageEditorTest, LocalPictureIsStoredByteForByte) {
  const std::string png = MakePng("picture.png", 12);
  const std::string bytes = qx::test::ReadFile(png);
  ASSERT_GT(bytes.size(), 50u);
  CXPLImageEditor* editor = nullptr;
  CXPLImage* image = NewImage(editor);
  ASSERT_NE(nullptr, image);
  const std::wstring file(png.begin(), png.end());
  ASSERT_EQ(0, editor->SetImage(file.c_str(), 40.0f, 30.0f));
  editor->SetImageWidth(7);
  editor->SetImageHeight(5);
  const std::string location = Narrow(image->GetImageFileLoc());
  EXPECT_TRUE(EndsWith(location, "Res/Image_" + std::to_string(image->GetID()) + ".png"))
      << location;
  EXPECT_EQ(40, image->GetBoundary()->x1);
  EXPECT_EQ(30, image->GetBoundary()->y1);
  long rc = -1;
  const std::string xml = UnitXML(L"Image", editor, 16, 0x102, &rc);
  EXPECT_NE(std::string::npos,
            xml.find("\" Width=\"7\" Height=\"5\" UnitWidth=\"40\" UnitHeight=\"30\"><Data>"
                     "<ImageFile>"))
      << xml;
  EXPECT_NE(std::string::npos,
            xml.find("Res/Image_" + std::to_string(image->GetID()) + ".png</ImageFile></Data>"))
      << xml;
  EXPECT_EQ(0, rc);

  const long id = image->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  EXPECT_TRUE(Entry(image->GetImageFileLoc()) == bytes);
  auto* read = ReadBack<CXPLImage>(XEK_UNIT_IMAGE, id);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(location, Narrow(read->GetImageFileLoc()));
  EXPECT_EQ(40, read->GetImageUnitWidth());
  __DKFILEINFO info;
  ASSERT_EQ(0, read->GetImageData(info));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(info.data), info.length));
  CXPLImage::FreeImageData(info);
}

// A picture inside an image file cluster keeps its reference at 1.1; at 1.2 it becomes a
// bitmap file of the unit's own, named once and kept for later writes.
TEST_F(ImageEditorTest, ClusterPictureBecomesABitmapFileAt12) {
  ASSERT_NE(nullptr, Open("v11_M.ktvf"));
  ASSERT_EQ(0x101, Context()->Version());
  ASSERT_NE(nullptr, NewPage());
  CXPLImageEditor* editor = nullptr;
  CXPLImage* image = NewImage(editor);
  ASSERT_NE(nullptr, image);
  auto tiny = std::make_unique<CXPLTinyImageData>();
  tiny->m_nBaseRef = 20;
  tiny->m_nIndex = 1;
  tiny->m_nColorSpace = 3;
  CXPLTinyImageData* data = tiny.get();
  image->m_data.m_pData = std::move(tiny);
  const std::string id = std::to_string(image->GetID());

  long rc = -1;
  EXPECT_EQ("<Image ID=\"" + id +
                "\"><Data><ImageFileEx BaseRef=\"20\" Index=\"1\" ColorSpace=\"3\"/></Data>"
                "</Image>",
            UnitXML(L"Image", editor, 16, 0x101, &rc));
  EXPECT_EQ(0, rc);
  EXPECT_TRUE(editor->GetTempImageFileLoc().IsEmpty());

  const std::string at12 = UnitXML(L"Image", editor, 16, 0x102, &rc);
  EXPECT_EQ(0, rc);
  const std::string bitmap = Narrow(editor->GetTempImageFileLoc());
  EXPECT_TRUE(EndsWith(bitmap, "/Image_" + id + ".bmp")) << bitmap;
  EXPECT_NE(std::string::npos, at12.find("<Data><ImageFile>")) << at12;
  EXPECT_NE(std::string::npos, at12.find("Image_" + id + ".bmp</ImageFile></Data>")) << at12;
  EXPECT_EQ(std::string::npos, at12.find("ImageFileEx")) << at12;
  EXPECT_EQ(at12, UnitXML(L"Image", editor, 16, 0x102, &rc));  // the same file again

  data->m_nIndex = 0;
  UnitXML(L"Image", editor, 16, 0x101, &rc);
  EXPECT_EQ(XPLR_IMED_EX_REFS, rc);
}

// A substitution is stored at once; the one it replaces goes only when it is the unit's own
// file, and a stored location above the package root is refused without touching anything.
TEST_F(ImageEditorTest, SubstitutionReplacesOnlyItsOwnFile) {
  CXPLImageEditor* editor = nullptr;
  CXPLImage* image = NewImage(editor);
  ASSERT_NE(nullptr, image);
  CXPLImageEditor* otherEditor = nullptr;
  CXPLImage* other = NewImage(otherEditor);
  ASSERT_NE(nullptr, other);

  const std::string first = "first substitution", second = "second substitution";
  EXPECT_EQ(XPLR_IMED_SUBST_INPUT, editor->SetSubstitution(Info(L"png", "")));
  EXPECT_EQ(nullptr, image->m_pSubstitution);
  ASSERT_EQ(0, editor->SetSubstitution(Info(L"png", first)));
  const CUnicodeString png = image->m_pSubstitution->GetLocation();
  EXPECT_TRUE(EndsWith(Narrow(png),
                       "Res/Image_" + std::to_string(image->GetID()) + "_Substitution.png"))
      << Narrow(png);
  EXPECT_EQ(first, Entry(png));

  // Its own file, named by nobody else: removed.
  ASSERT_EQ(0, editor->SetSubstitution(Info(L"jpg", second)));
  const CUnicodeString jpg = image->m_pSubstitution->GetLocation();
  EXPECT_EQ("<none>", Entry(png));
  EXPECT_EQ(second, Entry(jpg));

  struct Case {
    const char* name;
    std::wstring old;  // relative: under the resource folder
    bool sharedWithOther;
    long rc;
    bool kept;
  };
  const Case cases[] = {
      {"outside the unit's folder", L"/Doc_0/Shared.png", false, 0, true},
      {"named by another image", L"Shared_In_Res.png", true, 0, true},
      {"the unit's own", L"Own.png", false, 0, false},
      {"above the package root", L"../../x", false, XPLR_IMED_CLIMBS, true},
  };
  const std::wstring folder(XPLResBaseLoc(*Part()).GetBuffer());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool absolute = c.old[0] == L'/' || c.old[0] == L'.';
    const CUnicodeString old((absolute ? c.old : folder + c.old).c_str());
    if (old.GetBuffer()[0] == L'/') Put(old, "old bytes");
    *image->m_pSubstitution = old.GetBuffer();
    if (c.sharedWithOther) {
      other->m_pSubstitution = std::make_unique<CXPLContainerFile>();
      *other->m_pSubstitution = old.GetBuffer();
    }
    EXPECT_EQ(c.rc, editor->SetSubstitution(Info(L"gif", second)));
    if (c.rc != 0) {
      EXPECT_EQ(Narrow(old), Narrow(image->m_pSubstitution->GetLocation()));
    }
    if (old.GetBuffer()[0] == L'/') {
      EXPECT_EQ(c.kept ? "old bytes" : "<none>", Entry(old));
    }
    other->m_pSubstitution.reset();
  }

  long rc = -1;
  const std::string xml = UnitXML(L"Image", editor, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_IMED_NODATA, rc);  // no picture yet: the substitution is written before
  EXPECT_NE(std::string::npos, xml.find("<Substitution>")) << xml;
}

// A substitution replaced through its file's editor is what the image hands out at once,
// before the save stores it, and the same after, read back from the saved book.
TEST_F(ImageEditorTest, ReplacedSubstitutionReadsBeforeAndAfterTheSave) {
  const std::string png = MakePng("shown.png", 3);
  CXPLImageEditor* editor = nullptr;
  CXPLImage* image = NewImage(editor);
  ASSERT_NE(nullptr, image);
  const std::wstring file(png.begin(), png.end());
  ASSERT_EQ(0, editor->SetImage(file.c_str(), 40.0f, 30.0f));
  const std::string first = "first substitution", second = "second substitution";
  ASSERT_EQ(0, editor->SetSubstitution(Info(L"png", first)));
  auto read = [](CXPLImage* from) {
    __DKFILEINFO got;
    if (from->GetSubstitutionData(got) != 0) return std::string("<unread>");
    std::string out(reinterpret_cast<char*>(got.data), got.length);
    CXPLImage::FreeImageData(got);
    return out;
  };
  EXPECT_EQ(first, read(image));
  auto* substitution =
      dynamic_cast<CXPLContainerFileEditor*>(image->m_pSubstitution->GetEditorObj());
  ASSERT_NE(nullptr, substitution);
  ASSERT_EQ(0, substitution->SetData(Info(L"png", second)));
  EXPECT_EQ(second, read(image));  // before the save
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  CXPLImage* saved = ReadBack<CXPLImage>(XEK_UNIT_IMAGE, image->GetID());
  ASSERT_NE(nullptr, saved);
  EXPECT_EQ(second, read(saved));
}

}  // namespace
