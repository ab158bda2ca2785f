/*
 * Edits the audio and video units of a document and turns them into XML. The setters store values
 * in the unit that the editor targets and report the change through OnChange; Write later reads
 * the same fields and decides what the target version can hold. Both editors share the helpers
 * below for attributes, elements, media type, media file and resource folder. Write expects the
 * unit's element to be open already, puts out attributes before child elements, and stops at the
 * first failure with a code that tells the place.
 */
#include "engine/editing/CXPLMediaEditors.h"

#include "engine/base/DKColor.h"
#include "engine/base/DKValueText.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Versions are compared as plain numbers, so 0x101 lies between these two: it gets unit sizes but
// no media type.
constexpr KTVF_VERSION kV10 = 0x100;
constexpr KTVF_VERSION kV12 = 0x102;
// How far a unit size must be from 1.0 before it counts as a size of its own.
constexpr double kEpsilon = 0.0001;
const wchar_t kDefaultType[] = L"application/octet-stream";

// Runs the three writer calls as a chain in which a failure skips the rest. The writer's own code
// is dropped and the caller gets site instead, so each call needs a site of its own to be told
// apart.
template <typename V>
long MedAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}

// The element counterpart of MedAttribute, with the same chain and the same replacement of the
// error code. It leaves no room for attributes, which is why "BC" below is written by hand.
template <typename V>
long MedElement(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartElement(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : site;
}

// Tells whether a unit size goes into the file. With version 0x102, 1.5 is written, while 0, -2
// and 1.00005 are left out, the last because it is 0.00005 from 1.0 and the limit is 0.0001. At
// 0x100 the answer is false for any size.
bool UnitSizeWritten(double size, KTVF_VERSION version) {
  return version > kV10 && size > 0 && std::fabs(size - 1.0) > kEpsilon;
}

// "Type" from 1.2 on, the default media type when none is known.
long WriteMediaType(IEosXMLSAXWriter* writer, const CXPLMedia& media, KTVF_VERSION version,
                    long site, long defaultSite) {
  // An older target is no error: the attribute is left out and the write goes on.
  if (version < kV12) return 0;
  if (!media.m_strMimeType.IsEmpty())
    return MedAttribute(writer, L"Type", media.m_strMimeType, site);
  // The separate site shows that the failure came while writing the fallback, not a type stored in
  // the unit.
  return MedAttribute(writer, L"Type", CUnicodeString(kDefaultType), defaultSite);
}

// A file location relative to the part being written.
long WriteFileElement(IEosXMLSAXWriter* writer, const wchar_t* name,
                      const CUnicodeString& location, long site) {
  // AbsToRelLoc changes its argument in place, so it works on a copy and the unit keeps its
  // location as it was.
  CUnicodeString relative = location;
  writer->AbsToRelLoc(relative);
  return MedElement(writer, name, relative, site);
}

// New media files go below the folder of the resource part holding the unit.
void BindResourceFolder(CXPLMedia* media) {
  // Null is allowed because the constructors pass the result of a cast that can fail. A folder
  // that is already set is kept, so calling this again does no harm.
  if (!media || !media->m_strResBaseLoc.IsEmpty()) return;
  CXPLObject* list = media->GetParent();
  // The part is two steps up: the unit's parent is the list, and the list's parent is the part. A
  // unit that is not attached yet ends here with its folder still empty.
  CXPLObject* part = list ? list->GetParent() : nullptr;
  if (!part || part->GetObjType() != XPL_OBJ_RESOURCE) return;
  // The object type alone does not prove the class, so the cast is checked too.
  if (auto* single = dynamic_cast<CXPLSingleResource*>(part))
    media->m_strResBaseLoc = single->GetResBaseLoc();
}

// Hands path to the unit's media file; the unit's part depends on the file from then on.
long SetMediaFile(CXPLGraphicUnitEditor& editor, CXPLMedia* media, const wchar_t* path,
                  long site) {
  // Tried again here because the unit may have been given its parent after the editor was
  // constructed.
  BindResourceFolder(media);
  // A null path is passed on as an empty string. If the file is refused, neither of the notices
  // below is sent.
  long rc = media->SetFileData(CUnicodeString(path ? path : L""));
  if (rc != 0) return DKSiteCode(rc, site);
  editor.OnDepChange();
  editor.OnChange();
  return 0;
}

// A unit read back for a copy has no file editor yet; its file still has to go with it.
long MoveMediaFile(CXPLMedia* media, const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) {
  CXPLEditorObject* editor = media->m_file.GetEditorObj();
  // No editor and no location means there is no file to carry along, which is success. With a
  // location it is an error, so that a copy does not go on without its file.
  if (!editor) {
    if (media->m_file.GetLocation().IsEmpty()) return 0;
    return DKR_OUTOFMEMORY;
  }
  return editor->DoChangeForMove(param, var);
}

}  // namespace

// ---- Audio

CXPLAudioEditor::CXPLAudioEditor(CXPLObject* audio) : CXPLGraphicUnitEditor(audio) {
  // Audio() is null here when the target is of another class; BindResourceFolder accepts that.
  BindResourceFolder(Audio());
}

// Null when the target is not an audio unit. QueryInterface tests for that, but the setters, Write
// and DoChangeForMove use the result directly and so need an audio target.
CXPLAudio* CXPLAudioEditor::Audio() const { return dynamic_cast<CXPLAudio*>(GetTarget()); }

// The result is an untyped pointer, so each cast must pick the exact base the caller will cast
// back to. With several bases their addresses can differ, and returning plain this would give the
// wrong one.
void* CXPLAudioEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKAudioEditor) return static_cast<IXEKAudioEditor*>(this);
  if (id == XEK_IID_IXEKGraphicUnitEditor) return static_cast<IXEKGraphicUnitEditor*>(this);
  if (id == XEK_IID_IXEKAudio) return Audio() ? static_cast<IXEKAudio*>(Audio()) : nullptr;
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

// Moves the custom face, then the media file, then what the base class holds. The first error ends
// the move, and steps already done are not undone.
long CXPLAudioEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                      const __XPLPAGEMOVEVAR& var) {
  CXPLAudio* audio = Audio();
  if (audio->m_pCustomFace) {
    CXPLEditorObject* face = audio->m_pCustomFace->GetEditorObj();
    if (!face) return DKR_OUTOFMEMORY;
    long rc = face->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  long rc = MoveMediaFile(audio, param, var);
  if (rc != 0) return rc;
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

void CXPLAudioEditor::SetType(const wchar_t* type) {
  // Null clears the type; Write then falls back to the default media type from 1.2 on.
  Audio()->m_strMimeType = type ? type : L"";
  OnChange();
}

void CXPLAudioEditor::SetTitle(const wchar_t* title) {
  Audio()->m_strTitle = title ? title : L"";
  OnChange();
}

void CXPLAudioEditor::SetIconType(DK_AUDIOICON_TYPE type) {
  // Stored without a check. Write has a text for 1 and 2 alone and fails with XPLR_MED_AUDIO_ICON
  // for any other value.
  Audio()->m_nIcon = type;
  OnChange();
}

long CXPLAudioEditor::SetCustomFace(const __DKFILEINFO&) { return DKR_NOTSUPPORTED; }

void CXPLAudioEditor::SetUnitWidth(double width) {
  // Any number is stored, but Write leaves out sizes that UnitSizeWritten refuses.
  Audio()->m_dWidth = width;
  OnChange();
}

void CXPLAudioEditor::SetUnitHeight(double height) {
  Audio()->m_dHeight = height;
  OnChange();
}

long CXPLAudioEditor::SetFile(const wchar_t* path) {
  return SetMediaFile(*this, Audio(), path, XPLR_MED_AUDIO_SETFILE);
}

// The attributes of the base class and of the audio come first, then the base class's child
// elements, then "File". The order matters because a start tag can take no more attributes once
// its content has begun.
long CXPLAudioEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLAudio* audio = Audio();
  long rc = WriteGraphicUnitAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_MED_AUDIO_ATTRS);
  rc = WriteMediaType(writer, *audio, version, XPLR_MED_AUDIO_TYPE, XPLR_MED_AUDIO_TYPE_DEFAULT);
  if (rc != 0) return rc;
  if (audio->m_nIcon == 1) rc = MedAttribute(writer, L"IconType", CUnicodeString(L"Speaker"), XPLR_MED_AUDIO_SPEAKER);
  else if (audio->m_nIcon == 2) rc = MedAttribute(writer, L"IconType", CUnicodeString(L"Song"), XPLR_MED_AUDIO_SONG);
  else rc = XPLR_MED_AUDIO_ICON;
  if (rc != 0) return rc;
  // The assignment sits behind the && on purpose: with an empty title it is not reached, and rc
  // keeps the 0 from the step before.
  if (!audio->m_strTitle.IsEmpty() &&
      (rc = MedAttribute(writer, L"Title", audio->m_strTitle, XPLR_MED_AUDIO_TITLE)) != 0)
    return rc;
  // A face without a location has nothing to refer to, so the attribute is left out instead of
  // written empty.
  if (audio->m_pCustomFace && !audio->m_pCustomFace->GetLocation().IsEmpty()) {
    CUnicodeString relative = audio->m_pCustomFace->GetLocation();
    writer->AbsToRelLoc(relative);
    if ((rc = MedAttribute(writer, L"CustomFace", relative, XPLR_MED_AUDIO_FACE)) != 0) return rc;
  }
  if (UnitSizeWritten(audio->m_dWidth, version) &&
      (rc = MedAttribute(writer, L"UnitWidth", audio->m_dWidth, XPLR_MED_AUDIO_UNITWIDTH)) != 0)
    return rc;
  if (UnitSizeWritten(audio->m_dHeight, version) &&
      (rc = MedAttribute(writer, L"UnitHeight", audio->m_dHeight, XPLR_MED_AUDIO_UNITHEIGHT)) != 0)
    return rc;
  rc = WriteGraphicUnitElements(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_MED_AUDIO_ELEMS);
  if (audio->m_file.GetLocation().IsEmpty()) return XPLR_MED_AUDIO_NOFILE;
  return WriteFileElement(writer, L"File", audio->m_file.GetLocation(), XPLR_MED_AUDIO_FILE);
}

// ---- Video

CXPLVideoEditor::CXPLVideoEditor(CXPLObject* video) : CXPLGraphicUnitEditor(video) {
  BindResourceFolder(Video());
}

CXPLVideo* CXPLVideoEditor::Video() const { return dynamic_cast<CXPLVideo*>(GetTarget()); }

void* CXPLVideoEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKVideoEditor) return static_cast<IXEKVideoEditor*>(this);
  if (id == XEK_IID_IXEKVideo) return Video() ? static_cast<IXEKVideo*>(Video()) : nullptr;
  // Answered by the video unit itself, not by this editor.
  if (id == XEK_IID_IXEKGraphicUnit)
    return Video() ? static_cast<IXEKGraphicUnit*>(Video()) : nullptr;
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

long CXPLVideoEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                      const __XPLPAGEMOVEVAR& var) {
  CXPLVideo* video = Video();
  // Image id 0 stands for no image and must stay 0, so it is not mapped to a new id.
  if (video->m_pPoster && video->m_pPoster->m_nImage != 0)
    video->m_pPoster->m_nImage = param.GetNewID(video->m_pPoster->m_nImage);
  long rc = MoveMediaFile(video, param, var);
  if (rc != 0) return rc;
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

void CXPLVideoEditor::SetType(const wchar_t* type) {
  Video()->m_strMimeType = type ? type : L"";
  OnChange();
}

void CXPLVideoEditor::SetTitle(const wchar_t* title) {
  Video()->m_strTitle = title ? title : L"";
  OnChange();
}

void CXPLVideoEditor::SetWidth(int width) {
  // Values below 1 are kept in the unit but not written.
  Video()->m_nPixelWidth = width;
  OnChange();
}

void CXPLVideoEditor::SetHeight(int height) {
  Video()->m_nPixelHeight = height;
  OnChange();
}

void CXPLVideoEditor::SetUnitWidth(double width) {
  Video()->m_dWidth = width;
  OnChange();
}

void CXPLVideoEditor::SetUnitHeight(double height) {
  Video()->m_dHeight = height;
  OnChange();
}

void CXPLVideoEditor::SetRotate(int degrees) {
  // Write puts out nonzero multiples of 90 just as they are: -90 and 450 are written unchanged,
  // while 0 and 45 are left out without an error.
  Video()->m_nRotate = degrees;
  OnChange();
}

long CXPLVideoEditor::SetFile(const wchar_t* path) {
  return SetMediaFile(*this, Video(), path, XPLR_MED_VIDEO_SETFILE);
}

void CXPLVideoEditor::SetPosterType(XEK_VIDEOPOSTER_TYPE type) {
  // An unknown type must leave an existing poster as it is, so this test comes before anything is
  // created or cleared.
  if (type != 0 && type != 1) return;
  CXPLVideo* video = Video();
  if (!video->m_pPoster) {
    video->m_pPoster.reset(new (std::nothrow) __XPL_VIDEO_POSTER());
    if (!video->m_pPoster) return;
  }
  // Either type drops a poster image set before. With the id at 0, Write takes its "Local" branch,
  // giving true for type 1 and false for type 0.
  video->m_pPoster->m_nImage = 0;
  video->m_pPoster->m_pImage = nullptr;
  video->m_pPoster->m_bLocal = type == 1;
  OnChange();
}

long CXPLVideoEditor::SetPosterImage(CXPLGraphicUnit* image) {
  CXPLVideo* video = Video();
  if (!video->m_pPoster) {
    video->m_pPoster.reset(new (std::nothrow) __XPL_VIDEO_POSTER());
    if (!video->m_pPoster) return DKR_OUTOFMEMORY;
  }
  video->m_pPoster->m_pImage = image;
  // Write and DoChangeForMove use this id and not the pointer, so the image needs its id before
  // the call. A null image keeps the poster record with id 0, and Write then puts out "Local" as
  // false.
  video->m_pPoster->m_nImage = image ? image->GetID() : 0;
  video->m_pPoster->m_bLocal = false;
  OnChange();
  return 0;
}

// Converts the caller's border into the internal record and leaves the storing to the other
// overload.
long CXPLVideoEditor::SetBorder(const __XEK_VIDEOBORDER& border) {
  __XPL_VIDEO_BORDER record;
  std::copy(border.m_dValues, border.m_dValues + 3, record.m_dValues);
  // A null pointer or a count of 0 or less leaves the dash list empty, which also clears the
  // dashes of an earlier border.
  if (border.m_pDash && border.m_nDashCount > 0)
    record.m_dash.lengths.assign(border.m_pDash, border.m_pDash + border.m_nDashCount);
  ARGB2DKColor(border.m_color, record.m_color);
  SetBorder(record);
  return 0;
}

void CXPLVideoEditor::SetBorder(const __XPL_VIDEO_BORDER& border) {
  CXPLVideo* video = Video();
  if (!video->m_pBorder) {
    video->m_pBorder.reset(new (std::nothrow) __XPL_VIDEO_BORDER());
    if (!video->m_pBorder) return;
  }
  // Copied field by field, because assigning the whole record would also replace m_nColorSpace,
  // which has to survive.
  std::copy(border.m_dValues, border.m_dValues + 3, video->m_pBorder->m_dValues);
  video->m_pBorder->m_dash = border.m_dash;
  video->m_pBorder->m_color = border.m_color;
  OnChange();
}

// Follows the same order as the audio editor's Write, then adds "Poster" and "Border" after
// "File".
long CXPLVideoEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_OUTOFMEMORY;
  const CXPLVideo* video = Video();
  long rc = WriteGraphicUnitAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_MED_VIDEO_ATTRS);
  rc = WriteMediaType(writer, *video, version, XPLR_MED_VIDEO_TYPE, XPLR_MED_VIDEO_TYPE_DEFAULT);
  if (rc != 0) return rc;
  if (!video->m_strTitle.IsEmpty() &&
      (rc = MedAttribute(writer, L"Title", video->m_strTitle, XPLR_MED_VIDEO_TITLE)) != 0)
    return rc;
  if (video->m_nPixelWidth >= 1 &&
      (rc = MedAttribute(writer, L"Width", video->m_nPixelWidth, XPLR_MED_VIDEO_WIDTH)) != 0)
    return rc;
  if (video->m_nPixelHeight >= 1 &&
      (rc = MedAttribute(writer, L"Height", video->m_nPixelHeight, XPLR_MED_VIDEO_HEIGHT)) != 0)
    return rc;
  if (UnitSizeWritten(video->m_dWidth, version) &&
      (rc = MedAttribute(writer, L"UnitWidth", video->m_dWidth, XPLR_MED_VIDEO_UNITWIDTH)) != 0)
    return rc;
  if (UnitSizeWritten(video->m_dHeight, version) &&
      (rc = MedAttribute(writer, L"UnitHeight", video->m_dHeight, XPLR_MED_VIDEO_UNITHEIGHT)) != 0)
    return rc;
  if (video->m_nRotate != 0 && video->m_nRotate % 90 == 0 &&
      (rc = MedAttribute(writer, L"Rotate", video->m_nRotate, XPLR_MED_VIDEO_ROTATE)) != 0)
    return rc;
  rc = WriteGraphicUnitElements(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_MED_VIDEO_ELEMS);
  if (video->m_file.GetLocation().IsEmpty()) return XPLR_MED_VIDEO_NOFILE;
  rc = WriteFileElement(writer, L"File", video->m_file.GetLocation(), XPLR_MED_VIDEO_FILE);
  if (rc != 0) return rc;

  if (const __XPL_VIDEO_POSTER* poster = video->m_pPoster.get()) {
    if ((rc = writer->WriteStartElement(L"Poster")) != 0)
      return DKSiteCode(rc, XPLR_MED_POSTER_START);
    // A poster holds either the image id or the local flag, not both; the id wins.
    if (poster->m_nImage != 0) {
      rc = MedElement(writer, L"Image", poster->m_nImage, XPLR_MED_POSTER_IMAGE);
    } else {
      CUnicodeString local;
      Bool2Str(poster->m_bLocal, local);
      rc = MedElement(writer, L"Local", local, XPLR_MED_POSTER_LOCAL);
    }
    if (rc != 0) return rc;
    if ((rc = writer->WriteEndElement(L"Poster")) != 0) return DKSiteCode(rc, XPLR_MED_POSTER_END);
  }

  if (const __XPL_VIDEO_BORDER* border = video->m_pBorder.get()) {
    if ((rc = writer->WriteStartElement(L"Border")) != 0)
      return DKSiteCode(rc, XPLR_MED_BORDER_START);
    const double* v = border->m_dValues;
    const int dashes = static_cast<int>(border->m_dash.lengths.size());
    // One positive number or one dash is enough for "BS"; with none the element is left out.
    if (v[0] > 0 || v[1] > 0 || v[2] > 0 || dashes >= 1) {
      wchar_t head[128];
      // Negative numbers are written as 0. The values 0, -1 and 2 without dashes give "[0.000
      // 0.000 2.000 ]", the space before the bracket being where the dashes would follow.
      std::swprintf(head, sizeof head / sizeof head[0], L"[%.3f %.3f %.3f ", v[0] > 0 ? v[0] : 0.0,
                    v[1] > 0 ? v[1] : 0.0, v[2] > 0 ? v[2] : 0.0);
      CUnicodeString style(head);
      if (dashes >= 1) {
        CUnicodeString dash;
        Dash2Str(0.0, border->m_dash.lengths.data(), dashes, dash);
        style += dash;
      }
      style += L"]";
      if ((rc = MedElement(writer, L"BS", style, XPLR_MED_BORDER_BS)) != 0) return rc;
    }
    if (border->m_nColorSpace != 0 &&
        (rc = MedElement(writer, L"BCS", border->m_nColorSpace, XPLR_MED_BORDER_BCS)) != 0)
      return rc;
    // Written for any border, even when "BS" and "BCS" were both left out.
    if ((rc = writer->WriteStartElement(L"BC")) != 0)
      return DKSiteCode(rc, XPLR_MED_BORDER_BC_START);
    CUnicodeString color;
    Color2Str(border->m_color, color);
    if ((rc = MedAttribute(writer, L"Value", color, XPLR_MED_BORDER_BC_VALUE)) != 0) return rc;
    if ((rc = writer->WriteEndElement(L"BC")) != 0) return DKSiteCode(rc, XPLR_MED_BORDER_BC_END);
    if ((rc = writer->WriteEndElement(L"Border")) != 0) return DKSiteCode(rc, XPLR_MED_BORDER_END);
  }
  return 0;
}
