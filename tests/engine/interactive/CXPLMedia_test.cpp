// Audio and video units read from resource parts through the real reader: the repairs and
// refusals each logs with the unit's id, the boxes, posters and borders they keep, new file
// locations for replaced media, the data waiting for the save as players read it, and the
// extensions handed to the reader kit.
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/base/DKFile.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/IXEKCBFileOP.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// The image with id 7 stands before the media so that a video's poster can refer to it. BaseLoc is
// joined to the folder of the resource, which is why a file in these tests resolves to
// /Doc_0/Res/Res/.
std::string Media(const std::string& inner) {
  return "<Res BaseLoc='Res'><Images><Image ID='7'><Data><ImageFile>i.png</ImageFile></Data>"
         "</Image></Images><Media>" +
         inner + "</Media></Res>";
}

// The start tag is left open so that a row can add attributes first. Each row has to supply the
// closing '>' itself.
const char* kAudio = "<Audio ID='1' Type='audio/mpeg' IconType='Speaker'";
const char* kVideo = "<Video ID='2' Type='video/mp4'";

// The id is compared only after the cast succeeds, so a unit of another type with the same id is
// passed over. Null means that the unit was dropped, as the refusal rows expect. The resource owns
// the result, which is valid only as long as the Parsed it came from.
template <typename T>
T* FindUnit(CXPLSingleResource& r, long id) {
  for (auto& coll : r.m_pCollections)
    for (size_t i = 0; i < coll->GetUnitCount(); ++i)
      if (auto* unit = dynamic_cast<T*>(coll->GetUnitByIndex(i)))
        if (unit->GetID() == id) return unit;
  return nullptr;
}

// The resource is declared before the parse that is given its address, so it is built first and
// destroyed last.
struct Parsed {
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
  explicit Parsed(const std::string& xml) {
    // Has to be set before the parse, because the media locations are worked out relative to the
    // resource's own path.
    resource.m_strLocation = L"/Doc_0/Res/r.xml";
    CXPLParserTrees* trees =
        CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, xml,
                                          &resource);
  }
};

}  // namespace

TEST(CXPLMedia, PostParseRepairsAndRefusals) {
  struct Case {
    const char* name;
    std::string units;
    // The complete log in order, compared exactly. An empty list therefore demands that nothing
    // was logged, and a repeated code stands for two separate repairs.
    std::vector<long> codes;
    // May be null when the logged codes are all that matters, as in the last row.
    std::function<void(CXPLSingleResource&)> check;
  };
  // A missing file is the one fault here that costs the whole unit, and it logs twice: the unit's
  // own code, then XPL_LOG_BADELEM from the parser. Bad sizes, posters and borders are logged but
  // the unit stays.
  const Case kCases[] = {
      {"audio without sizes has the unit box; song in any case",
       std::string("<Audio ID='1' Type='a' IconType='sONG'><File>a.mp3</File></Audio>"),
       {},
       [](CXPLSingleResource& r) {
         auto* a = FindUnit<CXPLAudio>(r, 1);
         ASSERT_NE(nullptr, a);
         EXPECT_EQ(2, a->GetIconType());
         __DK_BOX box;
         EXPECT_EQ(1, a->CalcBoundary(nullptr, box));
         // With no size attributes the box falls back to one unit on each side.
         EXPECT_EQ(1.0, box.x1);
         EXPECT_EQ(1.0, box.y1);
         EXPECT_EQ(L"/Doc_0/Res/Res/a.mp3", std::wstring(a->m_file.GetLocation().GetBuffer()));
       }},
      {"audio with a bad size is repaired, each side logged",
       std::string(kAudio) + " UnitWidth='0' UnitHeight='-2'><File>a.mp3</File></Audio>",
       {XPLR_AUDIO_BADSIZE, XPLR_AUDIO_BADSIZE},
       [](CXPLSingleResource& r) {
         auto* a = FindUnit<CXPLAudio>(r, 1);
         ASSERT_NE(nullptr, a);
         // Zero is as bad as a negative size here: 0 and -2 both become 1, each with its own log
         // entry.
         EXPECT_EQ(1.0, a->GetUnitWidth());
         EXPECT_EQ(1.0, a->GetUnitHeight());
       }},
      {"audio without a file is refused",
       std::string(kAudio) + "><File></File></Audio>",
       {XPLR_MEDIA_NOFILE, XPL_LOG_BADELEM},  // the parser drops the unit
       [](CXPLSingleResource& r) { EXPECT_EQ(nullptr, FindUnit<CXPLAudio>(r, 1)); }},
      {"video without a file is refused with its own code",
       std::string(kVideo) + "><File></File></Video>",
       {XPLR_VIDEO_NOFILE, XPL_LOG_BADELEM},
       [](CXPLSingleResource& r) { EXPECT_EQ(nullptr, FindUnit<CXPLVideo>(r, 2)); }},
      {"video sizes repaired",
       std::string(kVideo) + " Width='-4' Height='-1' UnitWidth='0'><File>v.mp4</File></Video>",
       {XPLR_VIDEO_BADSIZE, XPLR_VIDEO_BADSIZE, XPLR_VIDEO_BADUNITSIZE},
       [](CXPLSingleResource& r) {
         auto* v = FindUnit<CXPLVideo>(r, 2);
         ASSERT_NE(nullptr, v);
         // The two kinds of size are repaired differently. A negative width or height becomes 0,
         // while a bad unit width becomes 1 and has a code of its own.
         EXPECT_EQ(0, v->GetWidth());
         EXPECT_EQ(0, v->GetHeight());
         EXPECT_EQ(1.0, v->GetUnitWidth());
       }},
      {"poster naming no image: logged, local keeps type 1",
       std::string(kVideo) + "><File>v.mp4</File><Poster><Image>99</Image><Local>true</Local>"
                             "</Poster></Video>",
       {XPLR_VIDEO_BADPOSTER},
       [](CXPLSingleResource& r) {
         auto* v = FindUnit<CXPLVideo>(r, 2);
         ASSERT_NE(nullptr, v);
         // The unknown image does not cancel the poster: the Local flag still decides the type,
         // and only the image pointer is null.
         EXPECT_EQ(XEK_VIDEOPOSTER_LOCAL, v->GetPosterType());
         EXPECT_EQ(nullptr, v->GetPosterImage());
       }},
      {"poster naming an image",
       std::string(kVideo) + "><File>v.mp4</File><Poster><Image>7</Image></Poster></Video>",
       {},
       [](CXPLSingleResource& r) {
         auto* v = FindUnit<CXPLVideo>(r, 2);
         ASSERT_NE(nullptr, v);
         EXPECT_EQ(XEK_VIDEOPOSTER_IMAGE, v->GetPosterType());
         EXPECT_NE(nullptr, v->GetPosterImage());
       }},
      {"border of three numbers and a dash",
       std::string(kVideo) + "><File>v.mp4</File><Border><BS>[1 2.5 3 [4 5]]</BS>"
                             "<BC Value='255 0 0'/></Border></Video>",
       {},
       [](CXPLSingleResource& r) {
         auto* v = FindUnit<CXPLVideo>(r, 2);
         ASSERT_NE(nullptr, v);
         __XEK_VIDEOBORDER b;
         ASSERT_EQ(0, v->GetBorder(b));
         EXPECT_EQ(2.5, b.m_dValues[1]);
         EXPECT_EQ(3.0, b.m_dValues[2]);
         // The nested array [4 5] becomes the dash list. The count is asserted because the second
         // dash is read next.
         ASSERT_EQ(2, b.m_nDashCount);
         EXPECT_EQ(5.0, b.m_pDash[1]);
         EXPECT_EQ(nullptr, v->m_pBorder->m_pStyle);  // freed once read
       }},
      {"border of two numbers is logged and stays 0",
       std::string(kVideo) + "><File>v.mp4</File><Border><BS>[1 2]</BS></Border></Video>",
       {XPLR_VIDEO_BADBORDER},
       [](CXPLSingleResource& r) {
         auto* v = FindUnit<CXPLVideo>(r, 2);
         ASSERT_NE(nullptr, v);
         __XEK_VIDEOBORDER b;
         // A border whose style cannot be used still counts as a border, so the call succeeds with
         // zeros. Only a video without any border makes it fail.
         ASSERT_EQ(0, v->GetBorder(b));
         EXPECT_EQ(0.0, b.m_dValues[0]);
         EXPECT_EQ(0, b.m_nDashCount);
       }},
      {"border with a word among its numbers",
       std::string(kVideo) + "><File>v.mp4</File><Border><BS>[1 x 3]</BS></Border></Video>",
       {XPLR_VIDEO_BADBORDER}, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Media(c.units));
    EXPECT_EQ(c.codes, p.parse->codes) << p.parse->Dump();
    if (c.check) c.check(p.resource);
  }
}

TEST(CXPLMedia, NoBorderLeavesTheRecord) {
  CXPLVideo video;
  __XEK_VIDEOBORDER b;
  // A marker value: a failing GetBorder must not write to the caller's record, so 42 has to be
  // there afterwards.
  b.m_nDashCount = 42;
  EXPECT_EQ(DKR_FAILED, video.GetBorder(b));
  EXPECT_EQ(42, b.m_nDashCount);
}

TEST(CXPLMedia, FileExtension) {
  struct Case {
    const char* name;
    const wchar_t* location;
    // Counts the terminating zero, so a capacity of 4 turns mpeg4 into three characters, mpe.
    size_t capacity;
    const wchar_t* expect;
  };
  // An extension that breaks a rule gives an empty string with return code 0, not an error. The
  // length limit of eight applies to the name itself: nine characters are dropped altogether,
  // whereas a short buffer merely cuts the text.
  const Case kCases[] = {
      {"plain", L"/Res/Media_12.mp4", 16, L"mp4"},
      {"cut to the buffer", L"/Res/Media_12.mpeg4", 4, L"mpe"},
      {"a path after the dot", L"/Res/Media_12.m/../x", 16, L""},
      {"nine characters", L"/Res/a.abcdefghi", 16, L""},
      {"eight characters", L"/Res/a.abcdefgh", 16, L"abcdefgh"},
      {"no extension", L"/Res/Media_12", 16, L""},
      {"a non-ASCII letter", L"/Res/a.m\u00e4", 16, L""},
      {"a space", L"/Res/a.m p4", 16, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLVideo video;
    video.m_file = c.location;
    wchar_t buf[16];
    // Filling the buffer with a marker makes a write past the stated capacity visible in the check
    // below.
    std::fill(std::begin(buf), std::end(buf), L'#');
    ASSERT_EQ(0, video.GetFileExt(buf, c.capacity));
    EXPECT_EQ(std::wstring(c.expect), std::wstring(buf));
    if (c.capacity < 16) { EXPECT_EQ(L'#', buf[c.capacity]); }  // nothing past the capacity
  }
  CXPLVideo video;
  CXPLAudio audio;
  // Room for the terminator alone is enough for the call to succeed with an empty string, while a
  // null buffer is refused with a code that differs between video and audio.
  wchar_t one[1] = {L'#'};
  EXPECT_EQ(XPLR_VIDEO_NOEXTBUF, video.GetFileExt(nullptr, 8));
  EXPECT_EQ(XPLR_AUDIO_NOEXTBUF, audio.GetFileExt(nullptr, 8));
  EXPECT_EQ(0, video.GetFileExt(one, 1));
  EXPECT_EQ(0, one[0]);
}

TEST(CXPLMedia, SetFileDataPlacesNewFilesBesideTheResource) {
  // SetFileData depends on the installed editing hooks; the last check of this test shows what it
  // returns without them.
  XPLEditingInstall();
  // Local files that exist, as a pending file must until the save.
  const char* dataRoot = getenv("QX_DATA_ROOT");
  // An environment variable that is set but empty counts as unset. mkdtemp needs the six trailing
  // X characters and overwrites them in place, so the string must be writable and holds the real
  // folder name afterwards.
  std::string pattern = std::string(dataRoot && *dataRoot ? dataRoot : "/tmp") + "/media-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  const std::string root = pattern;
  ASSERT_EQ(0, mkdir((root + "/a.b").c_str(), 0700));
  // The third file has no extension but lies in a folder with a dot, so a search for the last dot
  // in the whole path would wrongly find ".b/clip". The five bytes written are what the length
  // check at the end expects.
  for (const char* name : {"/clip.mp4", "/clip", "/a.b/clip"}) {
    FILE* f = fopen((root + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fputs("media", f);
    fclose(f);
  }
  const std::wstring wroot(root.begin(), root.end());
  struct Case {
    const char* name;
    const wchar_t* path;  // under the folder; null: empty
    const wchar_t* existing;
    long rc;
    const wchar_t* location;
  };
  // A new location is built from the unit's id and the source file's extension, so id 12 and
  // clip.mp4 give Media_12.mp4. A unit that already has a location keeps it, even when the
  // extension differs: clip.mp4 stays under v.avi.
  const Case kCases[] = {
      {"new file with extension", L"/clip.mp4", nullptr, 0, L"/Doc_0/Res/Res/Media_12.mp4"},
      {"new file without one", L"/clip", nullptr, 0, L"/Doc_0/Res/Res/Media_12"},
      {"a folder's dot is no extension", L"/a.b/clip", nullptr, 0, L"/Doc_0/Res/Res/Media_12"},
      {"an existing location stays", L"/clip.mp4", L"/Doc_0/v.avi", 0, L"/Doc_0/v.avi"},
      {"empty path", nullptr, nullptr, XPLR_MEDIA_EMPTYPATH, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Media(std::string(kVideo) + "><File>v.mp4</File></Video>"));
    auto* v = FindUnit<CXPLVideo>(p.resource, 2);
    ASSERT_NE(nullptr, v);
    v->SetID(12);
    // Replaces the location read from the XML. A null clears it, which is what makes SetFileData
    // choose a new one.
    v->m_file = c.existing;
    EXPECT_TRUE(v->GetTempFilePath().IsEmpty());
    const std::wstring path = c.path ? wroot + c.path : L"";
    EXPECT_EQ(c.rc, v->SetFileData(path.c_str()));
    EXPECT_EQ(std::wstring(c.location), std::wstring(v->m_file.GetLocation().GetBuffer()));
    // A refused path leaves nothing pending, so the temporary path stays empty.
    EXPECT_EQ(c.rc == 0 ? path : L"", std::wstring(v->GetTempFilePath().GetBuffer()));
    if (c.rc != 0) continue;
    // What waits for the save is what a player reads, as bytes or as a stream.
    IXEKVideo* read = v;
    __DKFILEINFO info;
    ASSERT_EQ(0, read->GetFile(info));
    // The string is built from pointer and length because the data is plain bytes with no promised
    // terminator.
    EXPECT_EQ("media", std::string(reinterpret_cast<const char*>(info.data),
                                   static_cast<size_t>(info.length)));
    // Each GetFile overload is paired with the FreeFileData overload of the same type, which
    // releases what was handed out.
    EXPECT_EQ(0, read->FreeFileData(info));
    IXEKCBFileOP* op = nullptr;
    ASSERT_EQ(0, read->GetFile(op));
    ASSERT_NE(nullptr, op);
    EXPECT_EQ(5, op->GetFileLength());
    EXPECT_EQ(0, read->FreeFileData(op));
  }
  XPLEditingUninstall();
  std::filesystem::remove_all(root);
  CXPLVideo bare;
  // Runs after the uninstall on purpose. The failure comes from the absent editors, so the path
  // does not have to exist.
  EXPECT_EQ(DKR_OUTOFMEMORY, bare.SetFileData(L"/tmp/clip.mp4"));  // no editors installed
}
