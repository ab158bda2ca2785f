// The annotation editor on a unit of a new page: the last-modified date from the editors'
// clock is ISO UTC with zero padding and a flags-only edit keeps it (a date read as it stands
// too), the refusals of a write, the gallery item per subset and type, and an annotation
// written with its unit through a save and read back.
#include "engine/editing/CXPLAnnotationEditor.h"

#include "engine/editing/CXPLMediaEditors.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/editor/XPLEditClock.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <ctime>
#include <functional>
#include <string>

using edit_test::ElementXML;

namespace {

std::time_t g_now = 0;
std::time_t TestClock() { return g_now; }

constexpr std::time_t k20240505_090703 = 1714900023;

class AnnotationEditorTest : public edit_test::PageUnitTest {
 protected:
  void SetUp() override {
    g_now = k20240505_090703;
    XPLSetEditClock(&TestClock);
    PageUnitTest::SetUp();
    unit_ = AddUnit<CXPLAudio>(XEK_UNIT_AUDIO, unitEditor_);
    ASSERT_NE(nullptr, unit_);
    annot_ = unitEditor_->CreateAnnotation();
    ASSERT_NE(nullptr, annot_);
    editor_ = dynamic_cast<CXPLAnnotationEditor*>(annot_->GetEditorObj());
    ASSERT_NE(nullptr, editor_);
  }
  void TearDown() override {
    PageUnitTest::TearDown();
    XPLSetEditClock(nullptr);
  }
  std::string Annot(KTVF_SUBSET subset, long* rc) {
    return ElementXML(L"Annot", [&](IEosXMLSAXWriter* w) { return editor_->Write(w, subset, 0x102); },
                      rc);
  }
  std::string Date() const { return edit_test::Narrow(annot_->m_strLastModDate); }

  CXPLAudio* unit_ = nullptr;
  CXPLAudioEditor* unitEditor_ = nullptr;
  CXPLAnnotation* annot_ = nullptr;
  CXPLAnnotationEditor* editor_ = nullptr;
};

TEST_F(AnnotationEditorTest, DateComesFromTheClockAndFlagsKeepIt) {
  long rc = -1;
  Annot(16, &rc);
  EXPECT_EQ(XPLR_AED_TYPE, rc);  // a new annotation has no type to write
  editor_->SetType(2);
  EXPECT_EQ("2024-05-05T09:07:03Z", Date());
  Annot(16, &rc);
  EXPECT_EQ(XPLR_AED_NOCREATOR, rc);
  g_now += 3600 * 24 * 200 + 61;  // 21 November, 09:08:04
  editor_->SetCreator(L"reader");
  EXPECT_EQ("2024-11-21T09:08:04Z", Date());
  EXPECT_EQ("<Annot Type=\"Note\" Creator=\"reader\" Flag=\"0\" "
            "LastModDate=\"2024-11-21T09:08:04Z\"/>",
            Annot(16, &rc));
  EXPECT_EQ(0, rc);

  // Flags change no date, set and clear each bit alone.
  g_now += 3600;
  struct Row {
    const char* name;
    std::function<void(bool)> set;
    int bit;
  };
  const Row rows[] = {
      {"invisible", [&](bool on) { editor_->SetInvisible(on); }, 1},
      {"print", [&](bool on) { editor_->SetPrint(on); }, 2},
      {"no zoom", [&](bool on) { editor_->SetNoZoom(on); }, 4},
      {"no rotate", [&](bool on) { editor_->SetNoRotate(on); }, 8},
      {"read only", [&](bool on) { editor_->SetReadOnly(on); }, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.set(true);
    EXPECT_EQ(row.bit, annot_->m_nFlag);
    row.set(false);
    EXPECT_EQ(0, annot_->m_nFlag);
  }
  EXPECT_EQ("2024-11-21T09:08:04Z", Date());

  // A date as an older writer left it stays as it stands until the content changes.
  annot_->m_strLastModDate = L"2019- 3- 4T 5: 6: 7";
  editor_->SetReadOnly(true);
  EXPECT_NE(std::string::npos, Annot(16, &rc).find("Flag=\"16\" LastModDate=\"2019- 3- 4T 5: 6: 7\""));
  editor_->SetRemark(L"see p. 3");
  EXPECT_EQ("2024-11-21T10:08:04Z", Date());
}

// The gallery item: a stamp's signature in every subset, an attachment only in the full one;
// association and custom information never in subset A.
TEST_F(AnnotationEditorTest, GalleryAndOptionalChildrenBySubset) {
  editor_->SetCreator(L"me");
  editor_->SetAssociation(L"chapter-2");
  annot_->m_strCustomInfo = L"k=v";
  const std::string head = "LastModDate=\"2024-05-05T09:07:03Z\">";
  const std::string extras = "<Associate>chapter-2</Associate><CustomInfomation>k=v</CustomInfomation>";
  struct Row {
    const char* name;
    DK_ANNOT_TYPE type;
    long signature;
    const wchar_t* attachment;
    KTVF_SUBSET subset;
    std::string children;
  };
  const Row rows[] = {
      {"stamp, full", 10, 7, nullptr, 16,
       extras + "<Galleries><Signature>7</Signature></Galleries>"},
      {"stamp, subset A", 10, 7, nullptr, 1, "<Galleries><Signature>7</Signature></Galleries>"},
      {"stamp without id", 10, 0, nullptr, 16, extras},
      {"attachment, full", 12, 0, L"/Doc_0/Res/notes.txt", 16,
       extras + "<Galleries><Attachment>notes.txt</Attachment></Galleries>"},
      {"attachment, subset P", 12, 0, L"/Doc_0/Res/notes.txt", 2, extras},
      {"highlight keeps no item", 6, 7, nullptr, 16, extras},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    annot_->m_nType = row.type;
    annot_->m_pGalleries.reset(new XPL_ANNOTGALLERIES());
    annot_->m_pGalleries->m_nSignatureID = row.signature;
    if (row.attachment) annot_->m_pGalleries->m_attachment = row.attachment;
    long rc = -1;
    const std::string xml = Annot(row.subset, &rc);
    EXPECT_EQ(0, rc);
    const size_t at = xml.find(head);
    ASSERT_NE(std::string::npos, at) << xml;
    EXPECT_EQ(row.children + "</Annot>", xml.substr(at + head.size()));
  }
}

TEST_F(AnnotationEditorTest, SignatureIdOnlyForAStamp) {
  editor_->SetType(6);
  EXPECT_EQ(DKR_FAILED, editor_->SetSignatureID(7));
  EXPECT_EQ(nullptr, annot_->m_pGalleries);
  editor_->SetType(10);
  EXPECT_EQ(DKR_FAILED, editor_->SetSignatureID(0));
  EXPECT_EQ(nullptr, annot_->m_pGalleries);
  g_now += 5;
  EXPECT_EQ(0, editor_->SetSignatureID(7));
  EXPECT_EQ(7, annot_->GetSignatureID());
  EXPECT_EQ("2024-05-05T09:07:08Z", Date());
  EXPECT_EQ(static_cast<IXEKAnnotationEditor*>(editor_),
            editor_->QueryInterface(XEK_IID_IXEKAnnotationEditor));
  EXPECT_EQ(static_cast<IXEKAnnotation*>(annot_), editor_->QueryInterface(XEK_IID_IXEKAnnotation));
}

// The unit's editor writes its annotation: saved, reopened and read as it was set.
TEST_F(AnnotationEditorTest, AnnotationTravelsWithItsUnit) {
  const std::string sound = work_ / "tone.mp3";
  ASSERT_TRUE(qx::test::WriteFile(sound, std::string(300, '\x5a')));
  ASSERT_EQ(0, unitEditor_->SetFile(std::wstring(sound.begin(), sound.end()).c_str()));
  editor_->SetType(10);
  editor_->SetCreator(L"signer");
  ASSERT_EQ(0, editor_->SetSignatureID(12));
  editor_->SetNoZoom(true);
  const long id = unit_->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  auto* read = ReadBack<CXPLAudio>(XEK_UNIT_AUDIO, id);
  ASSERT_NE(nullptr, read);
  const CXPLAnnotation* back = read->GetAnnotationObj();
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(10, back->GetType());
  EXPECT_EQ(std::wstring(L"signer"), back->GetCreator());
  EXPECT_EQ(std::wstring(L"2024-05-05T09:07:03Z"), back->GetLastModDate());
  EXPECT_EQ(12, back->GetSignatureID());
  EXPECT_TRUE(back->GetNoZoom());
}

}  // namespace
