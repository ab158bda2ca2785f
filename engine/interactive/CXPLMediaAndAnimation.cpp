// Media, scripts and animations as parsed: what each frees and checks.
#include "engine/interactive/CXPLMediaAndAnimation.h"

#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/model/file/XEKFileOp.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <memory>

namespace {

CXPLParserLogger* LoggerOf(const CXPLObject& unit) { return unit.GetLogger(); }

// Without a logger the finding is dropped silently; callers still repair or refuse the unit in the
// same way.
void LogUnit(const CXPLBaseUnit& unit, long code, bool error) {
  CXPLParserLogger* logger = LoggerOf(unit);
  if (!logger) return;
  if (error) logger->AddError(code, static_cast<unsigned long>(unit.GetID()));
  else logger->AddWarning(code, static_cast<unsigned long>(unit.GetID()));
}

/// A size repaired to fallback when it is not above 0 (NaN included); true when repaired.
bool RepairPositive(double& value, double fallback) {
  // Written as a test for above 0 because NaN fails every comparison and so falls through to the
  // repair.
  if (value > 0) return false;
  value = fallback;
  return true;
}

bool IsPlainExt(const CUnicodeString& ext) {
  if (ext.Length() < 1 || ext.Length() > 8) return false;
  for (unsigned i = 0; i < ext.Length(); ++i) {
    wchar_t c = ext.GetAt(i);
    bool alnum = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!alnum) return false;
  }
  return true;
}

/// The extension of a local path's file name (not of a folder above it); empty when none.
CUnicodeString PathExt(const CUnicodeString& path) {
  CUnicodeString name = path;
  // Takes the later of the two separators, so mixed paths work and a dot in a folder name, as in
  // "a.b/clip", is not taken for an extension.
  int a = path.ReverseFind(L'/'), b = path.ReverseFind(L'\\');
  int last = a > b ? a : b;
  if (last >= 0) name = path.Mid(static_cast<unsigned>(last) + 1, path.Length());
  CUnicodeString ext;
  GetFileExtName(name, ext);
  return ext;
}

}  // namespace

long CXPLMedia::SetParent(CXPLObject* parent) {
  long rc = CXPLGraphicUnit::SetParent(parent);
  if (rc != 0) return rc;
  return m_file.SetParent(this);
}

bool CXPLMedia::BindFiles(CXPLBaseUnitCollection* collection, CXPLContainerFile* face) {
  if (!collection || !collection->GetResource()) return false;
  // Only a single resource sets the base folder; with another kind of resource the value already
  // held stays in use.
  if (auto* part = dynamic_cast<CXPLSingleResource*>(collection->GetResource()))
    m_strResBaseLoc = XPLResBaseLoc(*part);
  // The face may be null, as it is for videos and for audio without a custom picture.
  for (CXPLContainerFile* file : {&m_file, face}) {
    if (!file) continue;
    file->SetParent(this);
    CUnicodeString loc = file->GetLocation();
    // A location climbing above the package root stays as written: it names nothing.
    if (!loc.IsEmpty() && !m_strResBaseLoc.IsEmpty() && RelToAbsLoc(loc, m_strResBaseLoc))
      *file = loc.GetBuffer();
  }
  return true;
}

long CXPLMedia::PostParse(CXPLBaseUnitCollection* collection) {
  if (m_file.GetLocation().IsEmpty()) {
    LogUnit(*this, XPLR_MEDIA_NOFILE, true);
    return XPLR_MEDIA_NOFILE;
  }
  return CXPLGraphicUnit::PostParse(collection);
}

long CXPLMedia::CopyFileExt(wchar_t* buf, size_t capacity, long nullCode) const {
  if (!buf || capacity == 0) return nullCode;
  CUnicodeString ext;
  GetFileExtName(m_file.GetLocation(), ext);
  // An unsuitable extension is dropped whole, while a plain one that is too long for the buffer is
  // cut: "jpeg" with capacity 4 becomes "jpe".
  if (!IsPlainExt(ext)) ext.Empty();
  // One place is reserved for the terminating zero, so capacity 1 gives an empty string.
  size_t n = std::min<size_t>(ext.Length(), capacity - 1);
  for (size_t i = 0; i < n; ++i) buf[i] = ext.GetAt(static_cast<unsigned>(i));
  buf[n] = 0;
  return 0;
}

namespace {
// One pointer shared by all media units and read without a lock, so it has to be installed before
// units are edited.
CXPLMedia::FileDataProc g_fileDataProc = nullptr;
}  // namespace

void CXPLMedia::SetFileDataProc(FileDataProc proc) { g_fileDataProc = proc; }

long CXPLMedia::SetFileData(const CUnicodeString& path) {
  if (path.IsEmpty()) return XPLR_MEDIA_EMPTYPATH;
  // Checked before a location is generated, so a refused call leaves the unit unchanged.
  if (!g_fileDataProc) return DKR_OUTOFMEMORY;  // no editors: File cannot have one
  if (m_file.GetLocation().IsEmpty()) {
    CUnicodeString id;
    id.Format(L"%ld", GetID());
    CUnicodeString loc;
    CXPLParserContext* context = GetParserContext();
    CXPLRoadMap* roadMap = context ? context->RoadMap() : nullptr;
    // The road map picks the name when there is a package; its failure ends the call before the
    // file gets a location.
    if (roadMap) {
      long rc = roadMap->GenerateNewMediaResFileLoc(m_strResBaseLoc, PathExt(path), id, loc);
      if (rc != 0) return rc;
    } else {
      // Without a package nothing else can take the name.
      loc = m_strResBaseLoc;
      // Unit 12 with the path "a/song.mp3" gets the base folder followed by "Media_12.mp3"; a path
      // without an extension adds no dot.
      loc += L"Media_";
      loc += id;
      CUnicodeString ext = PathExt(path);
      if (!ext.IsEmpty()) {
        loc += L".";
        loc += ext;
      }
    }
    // Must come before the editor call, which receives the file with its location. Later calls
    // find the location set and keep it.
    m_file = loc.GetBuffer();
  }
  long rc = g_fileDataProc(m_file, path);
  // Remembered only on success, so a failed replacement leaves the earlier path in place.
  if (rc == 0) m_strTempPath = path;
  return rc;
}

CUnicodeString CXPLMedia::GetTempFilePath() const {
  // The editor may since have stored the file, or taken bytes instead of it.
  DKStreamPtr pending;
  // Opening the pending data serves only as a test that some is still waiting; the stream is not
  // read.
  return m_file.OpenPendingData(pending) == 0 ? m_strTempPath : CUnicodeString();
}

long CXPLMedia::ReadFile(const CXPLContainerFile& file, __DKFILEINFO& info) {
  if (file.GetLocation().IsEmpty()) return DKR_FAILED;
  DKStreamPtr pending;
  // Pending data wins over the package part, so a reader sees an edit before it is saved.
  if (file.OpenPendingData(pending) != 0) return file.GetData(info);
  unsigned char* bytes = nullptr;
  long long length = 0;
  long rc = IEosStream::NewBufferForStreamData(pending.get(), bytes, length);
  // Takes ownership before the result is checked, so each early return below frees the buffer.
  std::unique_ptr<unsigned char[]> hold(bytes);
  if (rc != 0) return rc;
  // The record's length is 32-bit, so longer data is refused instead of being given a truncated
  // length.
  if (length > INT32_MAX) return DKR_OUTOFMEMORY;
  CUnicodeString ext;
  GetFileExtName(file.GetLocation(), ext);
  SafeCopySubWString(info.name, sizeof(info.name) / sizeof(info.name[0]), ext.GetBuffer(),
                     ext.Length());
  // From here the record owns the array; the caller gives it back through FreeFile, which matches
  // the new[] with delete[].
  info.data = hold.release();
  info.length = static_cast<int32_t>(length);
  return 0;
}

long CXPLMedia::OpenFile(const CXPLContainerFile& file, IXEKCBFileOP*& op) {
  if (file.GetLocation().IsEmpty()) return DKR_FAILED;
  return file.GetDataStream(op);
}

long CXPLMedia::FreeFile(__DKFILEINFO& info) {
  delete[] info.data;
  // Clearing the pointer makes a second call harmless, as deleting null does nothing.
  info.data = nullptr;
  info.length = 0;
  info.name[0] = L'\0';
  return 0;
}

void* CXPLAudio::QueryInterface(XEK_IID id) {
  // The cast must precede the conversion to void*: with several bases the interface sits at its
  // own address inside the object, and the caller converts the pointer straight back to IXEKAudio.
  if (id == XEK_IID_IXEKAudio) return static_cast<IXEKAudio*>(this);
  if (id == XEK_IID_IXEKAudioEditor) return EditorInterface(id);
  return CXPLMedia::QueryInterface(id);
}

long CXPLAudio::GetCustomFace(__DKFILEINFO& info) const {
  if (!m_pCustomFace || m_pCustomFace->GetLocation().IsEmpty()) return XPLR_AUDIO_NOFACE;
  const long rc = ReadFile(*m_pCustomFace, info);
  // Only the general failure is translated to the audio code; other read codes, such as
  // DKR_OUTOFMEMORY, pass through.
  return rc == DKR_FAILED ? long{XPLR_AUDIO_FACEDATA} : rc;
}

long CXPLAudio::FreeFileData(IXEKCBFileOP* op) const {
  m_file.FreeDataStream(op);
  return 0;
}

long CXPLAudio::SetParent(CXPLObject* parent) {
  // Calls the graphic unit directly, not CXPLMedia, so that a failure of the file can be told
  // apart from one of the unit itself. For the files only DKR_FAILED counts as a failure.
  long rc = CXPLGraphicUnit::SetParent(parent);
  if (rc != 0) return rc;
  if (m_file.SetParent(this) == DKR_FAILED) return XPLR_AUDIO_FILEPARENT;
  if (m_pCustomFace && m_pCustomFace->SetParent(this) == DKR_FAILED)
    return XPLR_AUDIO_FACEPARENT;
  return 0;
}

void CXPLAudio::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  CXPLGraphicUnit::GetReferendedLocs(locs);
  if (m_pCustomFace && !m_pCustomFace->GetLocation().IsEmpty())
    locs.push_back(m_pCustomFace->GetLocation());
  if (!m_file.GetLocation().IsEmpty()) locs.push_back(m_file.GetLocation());
}

int CXPLAudio::CalcBoundary(CXPLDrawParam*, __DK_BOX& boundary) {
  boundary = __DK_BOX{0, 0, m_dWidth, m_dHeight};
  return 1;
}

long CXPLAudio::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection || !collection->GetResource()) return DKR_FAILED;
  // Width and height are repaired and logged separately, so a unit with both wrong gives two
  // warnings.
  if (RepairPositive(m_dWidth, 1.0)) LogUnit(*this, XPLR_AUDIO_BADSIZE, false);
  if (RepairPositive(m_dHeight, 1.0)) LogUnit(*this, XPLR_AUDIO_BADSIZE, false);
  BindFiles(collection, m_pCustomFace.get());
  if (m_file.GetLocation().IsEmpty()) {
    LogUnit(*this, XPLR_MEDIA_NOFILE, true);
    // Leaves before the base post-parse, so a unit without a sound file does not go through it.
    return XPLR_MEDIA_NOFILE;
  }
  CXPLGraphicUnit::PostParse(collection);
  return 0;
}

void CXPLVideo::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  CXPLGraphicUnit::GetReferendedLocs(locs);
  if (!m_file.GetLocation().IsEmpty()) locs.push_back(m_file.GetLocation());
}

int CXPLVideo::CalcBoundary(CXPLDrawParam*, __DK_BOX& boundary) {
  boundary = __DK_BOX{0, 0, m_dWidth, m_dHeight};
  return 1;
}

long CXPLVideo::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection || !collection->GetResource()) return XPLR_VIDEO_NORESOURCE;
  // Pixel sizes may be 0, unlike the unit sizes below, which must be above 0 and fall back to 1.
  if (m_nPixelWidth < 0) {
    LogUnit(*this, XPLR_VIDEO_BADSIZE, false);
    m_nPixelWidth = 0;
  }
  if (m_nPixelHeight < 0) {
    LogUnit(*this, XPLR_VIDEO_BADSIZE, false);
    m_nPixelHeight = 0;
  }
  if (RepairPositive(m_dWidth, 1.0)) LogUnit(*this, XPLR_VIDEO_BADUNITSIZE, false);
  if (RepairPositive(m_dHeight, 1.0)) LogUnit(*this, XPLR_VIDEO_BADUNITSIZE, false);
  BindFiles(collection, nullptr);
  if (m_file.GetLocation().IsEmpty()) {
    LogUnit(*this, XPLR_VIDEO_NOFILE, true);
    return XPLR_VIDEO_NOFILE;
  }
  CXPLResource* resource = collection->GetResource();
  if (m_pPoster && m_pPoster->m_nImage != 0) {
    m_pPoster->m_pImage = dynamic_cast<CXPLGraphicUnit*>(
        XPLLookUpBaseUnit(resource, m_pPoster->m_nImage, XEK_UNIT_IMAGE));
    // Resetting the id keeps it in step with the null image, and GetPosterType then falls back to
    // the local flag.
    if (!m_pPoster->m_pImage) {
      LogUnit(*this, XPLR_VIDEO_BADPOSTER, true);
      m_pPoster->m_nImage = 0;
    }
  }
  if (m_pBorder && m_pBorder->m_pStyle) {
    DK_ARRAY array;
    bool ok = Str2Array(m_pBorder->m_pStyle->GetBuffer(), array) && array.Size() >= 3;
    // Read into a local array first, so a style that fails at its third number does not leave the
    // border half changed.
    double values[3] = {0, 0, 0};
    for (int i = 0; ok && i < 3; ++i) {
      const wchar_t* token = array[i];
      wchar_t* end = nullptr;
      if (token && *token) values[i] = wcstod(token, &end);
      // The whole token must be a finite number: "2pt" fails because parsing stops at the "p", and
      // "inf" because it is not finite.
      ok = token && *token && end && *end == 0 && std::isfinite(values[i]);
    }
    if (!ok) {
      LogUnit(*this, XPLR_VIDEO_BADBORDER, true);
    } else {
      std::copy(values, values + 3, m_pBorder->m_dValues);
      // A fourth item is read as dashes only when it is a list; a plain atom there is ignored and
      // does not spoil the style.
      if (array.Size() >= 4 && array[3].Kind() != 0) Array2Dash(array[3], m_pBorder->m_dash);
    }
    // Released whether or not it parsed, so a second post-parse neither reads nor logs it again.
    m_pBorder->m_pStyle.reset();
  }
  if (m_pBorder && m_pBorder->m_pColor) {
    // Stays null when the border names no colour space, or when the lookup finds no unit of that
    // type.
    const CXPLColorSpace* space = nullptr;
    if (m_pBorder->m_nColorSpace != 0)
      space = dynamic_cast<const CXPLColorSpace*>(
          XPLLookUpBaseUnit(resource, m_pBorder->m_nColorSpace, XEK_UNIT_COLORSPACE));
    ColorData2Color(m_pBorder->m_pColor.get(), m_pBorder->m_color, space);
    m_pBorder->m_pColor.reset();
  }
  long rc = CXPLGraphicUnit::PostParse(collection);
  return rc == DKR_FAILED ? XPLR_VIDEO_POSTPARSE : rc;
}

void* CXPLVideo::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKVideo) return static_cast<IXEKVideo*>(this);
  if (id == XEK_IID_IXEKVideoEditor) return EditorInterface(id);
  return CXPLMedia::QueryInterface(id);
}

long CXPLVideo::FreeFileData(IXEKCBFileOP* op) const {
  m_file.FreeDataStream(op);
  return 0;
}

int CXPLVideo::GetPosterType() const {
  if (!m_pPoster) return XEK_VIDEOPOSTER_NONE;
  // A resolved image takes precedence over the local flag.
  if (m_pPoster->m_pImage) return XEK_VIDEOPOSTER_IMAGE;
  return m_pPoster->m_bLocal ? XEK_VIDEOPOSTER_LOCAL : XEK_VIDEOPOSTER_NONE;
}

CXPLGraphicUnit* CXPLVideo::GetPosterImage() const {
  // The type can only be IMAGE when a poster exists, so this test also guards the dereference.
  return GetPosterType() == XEK_VIDEOPOSTER_IMAGE ? m_pPoster->m_pImage : nullptr;
}

long CXPLVideo::GetBorder(__XEK_VIDEOBORDER& out) const {
  if (!m_pBorder) return DKR_FAILED;
  std::copy(m_pBorder->m_dValues, m_pBorder->m_dValues + 3, out.m_dValues);
  // Points into the unit's own vector, so it holds only while the unit lives and its dashes are
  // unchanged. An empty vector is answered as null explicitly, since data() need not be null then.
  out.m_pDash = m_pBorder->m_dash.lengths.empty() ? nullptr : m_pBorder->m_dash.lengths.data();
  out.m_nDashCount = static_cast<int>(m_pBorder->m_dash.lengths.size());
  DKColor2ARGB(m_pBorder->m_color, out.m_color);
  return 0;
}

namespace xpl_interactive {
// Deleting needs the complete class, which is known here, so callers can manage with a forward
// declaration. Null is accepted.
void XPLDeleteTimeLine(CXPLTimeLine* timeLine) { delete timeLine; }
}  // namespace xpl_interactive

void* CXPLFunction::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}
