// The audio and video editors on units of a new page: what a new unit writes and what the
// version and size rules omit, the refusals (no icon text, no media file after the shared
// parts), rotation, poster and the border's "BS" text, and a sound set from a local file that
// a save stores and a reopen reads back.
#include "engine/editing/CXPLMediaEditors.h"

#include "engine/base/DKColor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <functional>
#include <string>

using edit_test::Narrow;
using edit_test::UnitXML;

namespace {

class MediaEditorTest : public edit_test::PageUnitTest {
 protected:
  // Takes the ID from the unit itself, so a unit with ID 12 gives ID="12" and no expected XML
  // below depends on a fixed number.
  std::string Id(const CXPLBaseUnit* unit) const {
    return "ID=\"" + std::to_string(unit->GetID()) + "\"";
  }
};

// The unit never gets a media file, so no row here can end in success; what differs from row to
// row is the refusal code and the XML written before it.
TEST_F(MediaEditorTest, AudioAttributesAndRefusals) {
  CXPLAudioEditor* editor = nullptr;
  CXPLAudio* audio = AddUnit<CXPLAudio>(XEK_UNIT_AUDIO, editor);
  ASSERT_NE(nullptr, audio);
  const std::string id = Id(audio);
  struct Row {
    const char* name;
    std::function<void()> set;
    KTVF_VERSION version;
    long rc;
    std::string xml;
  };
  // The rows run in order on one editor and each inherits what earlier rows set, so they can't be
  // reordered. Icon 0 lasts until the fourth row sets 2, and "Bells" stays in the rows after it.
  // The 1.0 row shows neither type nor sizes, although audio/mpeg and the heights are still held:
  // the 1.1 row writes UnitHeight again without setting it.
  const Row rows[] = {
      {"new, 1.2", [] {}, 0x102, XPLR_MED_AUDIO_NOFILE,
       "<Audio " + id + " Type=\"application/octet-stream\" IconType=\"Speaker\"/>"},
      {"new, 1.0 has no type", [] {}, 0x100, XPLR_MED_AUDIO_NOFILE,
       "<Audio " + id + " IconType=\"Speaker\"/>"},
      {"icon with no text", [&] { editor->SetIconType(0); }, 0x102, XPLR_MED_AUDIO_ICON,
       "<Audio " + id + " Type=\"application/octet-stream\"/>"},
      {"song, title, type, sizes",
       [&] {
         editor->SetIconType(2);
         editor->SetTitle(L"Bells");
         editor->SetType(L"audio/mpeg");
         editor->SetUnitWidth(1.00005);  // within 0.0001 of the default
         // This is 0.0002 from the default of 1, outside the 0.0001 tolerance, so UnitHeight is
         // written, yet its printed value is still 1. UnitWidth, only 0.00005 away, is omitted.
         editor->SetUnitHeight(1.0002);
       },
       0x102, XPLR_MED_AUDIO_NOFILE,
       "<Audio " + id + " Type=\"audio/mpeg\" IconType=\"Song\" Title=\"Bells\" UnitHeight=\"1\"/>"},
      {"negative width, 1.0", [&] { editor->SetUnitWidth(-4); }, 0x100, XPLR_MED_AUDIO_NOFILE,
       "<Audio " + id + " IconType=\"Song\" Title=\"Bells\"/>"},
      {"sizes from 1.1", [&] { editor->SetUnitWidth(30); }, 0x101, XPLR_MED_AUDIO_NOFILE,
       "<Audio " + id + " IconType=\"Song\" Title=\"Bells\" UnitWidth=\"30\" UnitHeight=\"1\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.set();
    // Starts at -1 so that a result which was never filled in can't pass for an expected code.
    long rc = -1;
    // The XML is compared even though the write is refused: the attributes come out before the
    // refusal, so both the text and the code are part of what the editor promises.
    EXPECT_EQ(row.xml, UnitXML(L"Audio", editor, 16, row.version, &rc));
    EXPECT_EQ(row.rc, rc);
  }
  __DKFILEINFO face;
  EXPECT_EQ(DKR_NOTSUPPORTED, editor->SetCustomFace(face));
  // The refused call must also leave the unit as it was, with no custom face attached.
  EXPECT_EQ(nullptr, audio->m_pCustomFace);
  // The casts select the interface whose address the query has to return. The second query is put
  // to the editor but must answer with the audio unit's own interface.
  EXPECT_EQ(static_cast<IXEKAudioEditor*>(editor), editor->QueryInterface(XEK_IID_IXEKAudioEditor));
  EXPECT_EQ(static_cast<IXEKAudio*>(audio), editor->QueryInterface(XEK_IID_IXEKAudio));
}

TEST_F(MediaEditorTest, VideoRotationPosterAndBorder) {
  CXPLVideoEditor* editor = nullptr;
  CXPLVideo* video = AddUnit<CXPLVideo>(XEK_UNIT_VIDEO, editor);
  ASSERT_NE(nullptr, video);
  // Set on the model directly, so the write gets past the file check without a real clip. Only the
  // last part of the location, clip.mp4, is expected in the File element.
  video->m_file = L"/Doc_0/Res/clip.mp4";
  long rc = -1;
  const std::string head = "<Video " + Id(video) + " Type=\"application/octet-stream\"";
  // Cuts off the part that is the same in every expectation. If the start differs, the marker
  // makes the comparison fail while the whole XML still appears in the message.
  auto inside = [&](const std::string& xml) {
    return xml.compare(0, head.size(), head) == 0 ? xml.substr(head.size()) : "<bad head> " + xml;
  };
  struct Rotation {
    int degrees;
    std::string attribute;
  };
  // 45 gives no attribute, while -90 and 270 are each written as given and not folded into one
  // another. The closing 0 clears the rotation, which the expectations further down rely on, as
  // none of them has a Rotate attribute.
  for (const Rotation& r : {Rotation{45, ""}, Rotation{-90, " Rotate=\"-90\""},
                            Rotation{270, " Rotate=\"270\""}, Rotation{0, ""}}) {
    SCOPED_TRACE(r.degrees);
    editor->SetRotate(r.degrees);
    EXPECT_EQ(r.attribute + "><File>clip.mp4</File></Video>",
              inside(UnitXML(L"Video", editor, 16, 0x102, &rc)));
    EXPECT_EQ(0, rc);
  }
  editor->SetWidth(640);
  // A height of 0 is omitted, so only Width appears from here on.
  editor->SetHeight(0);

  // An image poster, then the player's own picture: the image is dropped.
  CXPLImageEditor* imageEditor = nullptr;
  CXPLGraphicUnit* image = AddUnit<CXPLGraphicUnit>(XEK_UNIT_IMAGE, imageEditor);
  ASSERT_NE(nullptr, image);
  ASSERT_EQ(0, editor->SetPosterImage(image));
  EXPECT_EQ(" Width=\"640\"><File>clip.mp4</File><Poster><Image>" +
                std::to_string(image->GetID()) + "</Image></Poster></Video>",
            inside(UnitXML(L"Video", editor, 16, 0x102, &rc)));
  editor->SetPosterType(1);
  EXPECT_EQ(nullptr, video->GetPosterImage());
  // The poster type stays set for the rest of the test, so this text is part of each border
  // expectation too.
  const std::string poster = "<Poster><Local>true</Local></Poster>";
  EXPECT_EQ(" Width=\"640\"><File>clip.mp4</File>" + poster + "</Video>",
            inside(UnitXML(L"Video", editor, 16, 0x102, &rc)));

  const double dashes[] = {3, 1.5};
  __DK_COLOR red;
  __XEK_VIDEOBORDER probe;
  probe.m_color.alpha = 255;
  probe.m_color.red = 255;
  ARGB2DKColor(probe.m_color, red);
  CUnicodeString redText;
  // The expected colour goes through the same conversions as a border's colour, so the test checks
  // where the value is written without fixing its text form.
  Color2Str(red, redText);
  const std::string bc = "<BC Value=\"" + Narrow(redText) + "\"/>";
  struct Border {
    const char* name;
    double values[3];
    int dashCount;
    long colorSpace;
    std::string children;
  };
  // BS is left out when the three widths are 0 and there are no dashes. Otherwise the widths are
  // printed with three decimals, negatives as 0, so {-1, 2, -0.5} becomes [0.000 2.000 0.000 ].
  // Dashes follow as an inner list, even when all the widths are 0.
  const Border borders[] = {
      {"nothing but the colour", {0, 0, 0}, 0, 0, bc},
      {"widths", {1.5, 2, 0.25}, 0, 0, "<BS>[1.500 2.000 0.250 ]</BS>" + bc},
      {"negative as 0", {-1, 2, -0.5}, 0, 0, "<BS>[0.000 2.000 0.000 ]</BS>" + bc},
      {"dashes alone", {0, 0, 0}, 2, 0, "<BS>[0.000 0.000 0.000 [3.000 1.500]]</BS>" + bc},
      {"colour space kept", {1, 0, 0}, 0, 4, "<BS>[1.000 0.000 0.000 ]</BS><BCS>4</BCS>" + bc},
  };
  for (const Border& b : borders) {
    SCOPED_TRACE(b.name);
    __XEK_VIDEOBORDER border;
    std::copy(b.values, b.values + 3, border.m_dValues);
    border.m_pDash = b.dashCount ? dashes : nullptr;
    border.m_nDashCount = b.dashCount;
    border.m_color = probe.m_color;
    // The colour space is put on the border the video already has, because the following SetBorder
    // must keep it. The last row therefore needs a border left by an earlier one; the check covers
    // the first pass, when there may be none. A value of 0 writes no BCS.
    if (video->m_pBorder) video->m_pBorder->m_nColorSpace = b.colorSpace;
    ASSERT_EQ(0, editor->SetBorder(border));
    EXPECT_EQ(" Width=\"640\"><File>clip.mp4</File>" + poster + "<Border>" + b.children +
                  "</Border></Video>",
              inside(UnitXML(L"Video", editor, 16, 0x102, &rc)));
    EXPECT_EQ(0, rc);
  }
  // An empty location counts as no file, even with poster, width and border still set.
  video->m_file = L"";
  UnitXML(L"Video", editor, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_MED_VIDEO_NOFILE, rc);
  EXPECT_EQ(DKR_OUTOFMEMORY, editor->Write(nullptr, 16, 0x102));
}

// A sound from a local file: a location of its own below the resource folder, the bytes
// stored by the save, and read back after a reopen.
TEST_F(MediaEditorTest, SoundFromALocalFileIsStoredBySave) {
  CXPLAudioEditor* editor = nullptr;
  CXPLAudio* audio = AddUnit<CXPLAudio>(XEK_UNIT_AUDIO, editor);
  ASSERT_NE(nullptr, audio);
  std::string bytes;
  // 131 is odd, so the low byte runs through all 256 values before repeating, starting 7, 138, 13.
  // Zero bytes are among them, so a copy that stopped at a terminator would be noticed.
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xff));
  const std::string sound = work_ / "bell.mp3";
  ASSERT_TRUE(qx::test::WriteFile(sound, bytes));
  EXPECT_EQ(XPLR_MEDIA_EMPTYPATH, editor->SetFile(L""));
  ASSERT_EQ(0, editor->SetFile(std::wstring(sound.begin(), sound.end()).c_str()));
  const std::string location = Narrow(audio->m_file.GetLocation());
  EXPECT_NE(std::string::npos, location.find("/Res/")) << location;
  // The new location keeps the extension of the local file.
  EXPECT_EQ(".mp3", location.substr(location.size() - 4));
  const long id = audio->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  EXPECT_TRUE(Entry(audio->m_file.GetLocation()) == bytes);
  auto* read = ReadBack<CXPLAudio>(XEK_UNIT_AUDIO, id);
  ASSERT_NE(nullptr, read);
  __DKFILEINFO info;
  ASSERT_EQ(0, read->GetFile(info));
  // Built from pointer and length, since the data contains zero bytes.
  EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(info.data), info.length));
  read->FreeFileData(info);
}

// A media file given from a local file that is gone when the book is saved: the save says
// so and writes nothing, the unit keeps its file to be given again, and once the file is back
// the next save stores it. A save as must not report a copy without the file either.
TEST_F(MediaEditorTest, AMediaFileGoneBeforeTheSaveFailsItAndIsKept) {
  struct Case {
    const char* name;
    XEK_UNIT_TYPE type;
    bool saveAs;
  };
  const Case kCases[] = {
      {"sound, save", XEK_UNIT_AUDIO, false},
      {"film, save", XEK_UNIT_VIDEO, false},
      {"sound, save as", XEK_UNIT_AUDIO, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(Book()));
    ASSERT_NE(nullptr, NewPage());
    CXPLGraphicUnitEditor* editor = nullptr;
    // Both branches fill the same base editor pointer, which is why SetFile is reached through a
    // dynamic_cast below.
    CXPLMedia* media = c.type == XEK_UNIT_AUDIO
                           ? static_cast<CXPLMedia*>(AddUnit<CXPLAudio>(c.type, editor))
                           : static_cast<CXPLMedia*>(AddUnit<CXPLVideo>(c.type, editor));
    ASSERT_NE(nullptr, media);
    const std::string bytes = std::string("media bytes of ") + c.name;
    const std::string local = work_ / "gone.bin";
    ASSERT_TRUE(qx::test::WriteFile(local, bytes));
    const std::wstring path(local.begin(), local.end());
    const long set = c.type == XEK_UNIT_AUDIO
                         ? dynamic_cast<CXPLAudioEditor*>(editor)->SetFile(path.c_str())
                         : dynamic_cast<CXPLVideoEditor*>(editor)->SetFile(path.c_str());
    ASSERT_EQ(0, set);
    const long id = media->GetID();
    // Deleted after SetFile has succeeded, so the failure has to come from the save.
    ASSERT_EQ(0, std::remove(local.c_str()));
    const std::string target = work_ / "as.ktvf";
    // Clears a copy left by an earlier run, which would spoil the check for an absent target. The
    // result is ignored because the file need not exist.
    std::remove(target.c_str());
    auto save = [&] {
      return c.saveAs ? FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), 0x102, 16)
                      : DocEditor(doc_)->Save(true);
    };
    // Taken after the edits and just before the save, so that any difference comes from the failed
    // save alone.
    const std::string before = qx::test::ReadFile(path_);
    EXPECT_NE(0, save());
    EXPECT_TRUE(before == qx::test::ReadFile(path_)) << "the package changed";
    EXPECT_EQ("", qx::test::ReadFile(target)) << "a copy without the file";

    ASSERT_TRUE(qx::test::WriteFile(local, bytes));
    // SetFile is not called again: the retry works only if the unit still holds the local path
    // after the failure.
    ASSERT_EQ(0, save());
    // Makes the read back look at the copy, since a save as leaves the original package without
    // the new unit.
    if (c.saveAs) path_ = target;
    auto* read = ReadBack<CXPLMedia>(c.type, id);
    ASSERT_NE(nullptr, read);
    __DKFILEINFO info;
    ASSERT_EQ(0, c.type == XEK_UNIT_AUDIO ? static_cast<CXPLAudio*>(read)->GetFile(info)
                                          : static_cast<CXPLVideo*>(read)->GetFile(info));
    EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(info.data), info.length));
    // The buffer filled by GetFile belongs to the caller and has to be released here.
    delete[] info.data;
    ASSERT_EQ(0, std::remove(local.c_str()));
  }
}

}  // namespace
