/*
 * Edits one image unit: replacing its picture or substitution changes the image's data and names a
 * place for the file in the image's resource folder, while the size setters store a value and
 * report the change. A new substitution goes into the package at once, but a new picture is only
 * recorded as a local path, which a later save or a page move copies in. Write turns this state
 * into the element's attributes and children. For a cluster picture moving up to version 1.2 it
 * also names a bitmap in m_pPendingFile, so StorePendingBitmap has work to do only after Write has
 * run on the same editor.
 */
#include "engine/editing/CXPLImageEditor.h"

#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cmath>
#include <new>
#include <string>

namespace {

// Versions compare as plain numbers, so a test against this value splits the files that may refer
// to a cluster (below it) from those that may not.
constexpr KTVF_VERSION kImedV12 = 0x102;
constexpr double kImedEpsilon = 0.0001;
constexpr int kImedFileData = 1;
constexpr int kImedTinyData = 2;

// The first failing call stops the rest, and the caller gets the site code in place of the
// writer's own code. The type of value picks the WriteValue overload.
template <typename V>
long ImedAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}

// A location as the part being written names it, as the plain content of an element.
long ImedLocationElement(IEosXMLSAXWriter* writer, const wchar_t* name,
                         const CUnicodeString& location, long site) {
  // Works on a copy because AbsToRelLoc rewrites its argument, and the location passed in is the
  // one the image keeps.
  CUnicodeString relative = location;
  writer->AbsToRelLoc(relative);
  long rc = writer->WriteStartElement(name);
  if (rc == 0) {
    const wchar_t* text = relative.GetBuffer();
    rc = CXPLGraphicUnitEditor::WriteText(writer, text, relative.Length(), false);
  }
  if (rc == 0) rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : site;
}

// A unit size of 1 is left out, as are zero and negative sizes. The tolerance absorbs rounding:
// 1.00005 is skipped, while 0.5 and 1.001 are written.
bool ImedUnitSizeWritten(double v) { return v > 0 && std::fabs(v - 1) > kImedEpsilon; }

// The extension of the last path component, without the dot; empty when it has none.
CUnicodeString ImedExtension(const CUnicodeString& file) {
  // The buffer can be null, and building a wstring from a null pointer is undefined, hence the
  // empty literal in its place.
  const std::wstring path(file.GetBuffer() ? file.GetBuffer() : L"", file.Length());
  const size_t slash = path.find_last_of(L"/\\");
  const size_t dot = path.rfind(L'.');
  // A dot counts only after the last separator: "/a.b/pic" has its dot at 2 and its slash at 4, so
  // it has no extension, while "C:\pics\a.tar.gz" gives "gz".
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return CUnicodeString(path.substr(dot + 1).c_str());
}

// A package location may be removed only when it is absolute and climbs nowhere.
bool ImedClimbs(const std::wstring& path) {
  // An empty or relative location counts as climbing, so the caller refuses it just as it refuses
  // one with dot segments.
  if (path.empty() || path.front() != L'/') return true;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    // Whole segments are compared, not substrings: "/Doc_0/../x" is refused at its second segment,
    // while a file called "a..png" passes.
    const std::wstring segment = path.substr(start, end - start);
    if (segment == L".." || segment == L".") return true;
    start = end + 1;
  }
  return false;
}

std::wstring ImedText(const CUnicodeString& s) {
  return std::wstring(s.GetBuffer() ? s.GetBuffer() : L"", s.Length());
}

}  // namespace

CXPLImageEditor::CXPLImageEditor(CXPLObject* image) : CXPLGraphicUnitEditor(image) {}
CXPLImageEditor::~CXPLImageEditor() = default;

CXPLImage* CXPLImageEditor::Image() const { return static_cast<CXPLImage*>(GetTarget()); }

// Expects the chain image, unit list, resource part. An image whose list hangs elsewhere, such as
// on a page, yields an empty folder, and SetSubstitution then deletes no old file.
CUnicodeString CXPLImageEditor::ResBaseLoc() const {
  CXPLObject* list = Image()->GetParent();
  CXPLObject* part = list ? list->GetParent() : nullptr;
  if (!part || part->GetObjType() != XPL_OBJ_RESOURCE) return {};
  auto* single = dynamic_cast<CXPLSingleResource*>(part);
  return single ? XPLResBaseLoc(*single) : CUnicodeString();
}

void* CXPLImageEditor::QueryInterface(XEK_IID id) {
  // The cast fixes which base subobject the void pointer addresses. A caller must cast back to
  // that same type, since with several bases the addresses can differ.
  if (id == XEK_IID_IXEKImage) return Image() ? static_cast<CXPLObject*>(Image()) : nullptr;
  if (id == XEK_IID_IXEKImageEditor) return static_cast<IXEKImageEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

long CXPLImageEditor::SetImage(const wchar_t* file, float unitWidth, float unitHeight) {
  // The sizes are touched only after the file is accepted, so a failure leaves both unit sizes as
  // they were.
  long rc = SetImage(file);
  if (rc != 0) return rc;
  SetImageUnitWidth(unitWidth);
  SetImageUnitHeight(unitHeight);
  return 0;
}

long CXPLImageEditor::SetImage(const wchar_t* file) {
  CXPLImage* image = Image();
  // Only an image without data gets a new file holder; existing data is kept whatever its kind. If
  // naming the location fails afterwards, the holder stays with an empty location, and the next
  // call tries to name it again.
  if (!image->m_data.m_pData) {
    std::unique_ptr<CXPLImageFileData> data(new (std::nothrow) CXPLImageFileData());
    if (!data) return DKR_OUTOFMEMORY;
    data->m_file.SetParent(image);
    image->m_data.m_pData = std::move(data);
  }
  return SetFileName(CUnicodeString(file));
}

long CXPLImageEditor::SetFileName(const CUnicodeString& file) {
  CXPLImage* image = Image();
  CXPLImageData* data = image->m_data.m_pData.get();
  if (!data || data->GetImageType() != kImedFileData) return 0;
  auto* fileData = static_cast<CXPLImageFileData*>(data);
  // A location is generated once. Later calls keep it and change only the local file that will
  // fill it, so references to the location stay valid.
  if (fileData->m_file.GetLocation().IsEmpty()) {
    CXPLParserContext* context = image->GetParserContext();
    CXPLRoadMap* roads = context ? context->RoadMap() : nullptr;
    if (!roads) return DKR_OUTOFMEMORY;
    CUnicodeString id;
    id.Format(L"%ld", image->GetID());
    CUnicodeString location;
    // The new name is built from the resource folder, the local file's extension and the image's
    // id, so an image with id 7 and "photo.png" asks for a png name for 7.
    long rc = roads->GenerateNewImageResFileLoc(ResBaseLoc(), ImedExtension(file), id,
                                                CUnicodeString(), location);
    if (rc != 0) return rc;
    fileData->m_file = location.GetBuffer();
  }
  fileData->SetTempDataFile(file);
  OnDepChange();
  OnChange();
  return 0;
}

// Pixel sizes only report a change. The unit sizes below also have the boundary measured again,
// and the new value must be stored before that happens.
void CXPLImageEditor::SetImageWidth(int width) {
  Image()->m_dWidth = width;
  OnChange();
}

void CXPLImageEditor::SetImageHeight(int height) {
  Image()->m_dHeight = height;
  OnChange();
}

void CXPLImageEditor::SetImageUnitWidth(double width) {
  Image()->m_dUnitWidth = width;
  OnChange();
  OnBoundsChange();
}

void CXPLImageEditor::SetImageUnitHeight(double height) {
  Image()->m_dUnitHeight = height;
  OnChange();
  OnBoundsChange();
}

// Decides whether a file may be deleted, so a doubtful answer must be true. It looks first at the
// document's list of named locations, then at the units of the resource parts around the image,
// and one hit in either is enough.
bool CXPLImageEditor::NamedElsewhere(const CUnicodeString& location) const {
  CXPLImage* image = Image();
  const std::wstring wanted = ImedText(location);
  auto names = [&](const std::vector<CUnicodeString>& locs) {
    for (const CUnicodeString& loc : locs)
      if (ImedText(loc) == wanted) return true;
    return false;
  };
  // The document's own parts, found from the nearest page or document above the image. They
  // take in the units of the lists the document knows, this image among them: a name beyond
  // the image's own is someone else's.
  for (CXPLObject* at = image->GetParent(); at; at = at->GetParent()) {
    CXPLDocument* doc = dynamic_cast<CXPLDocument*>(at);
    // A page leads to its document, so the climb ends at whichever comes first. Levels that give
    // no document are passed over.
    if (auto* page = dynamic_cast<CXPLPage*>(at)) doc = page->GetParentDoc();
    if (!doc) continue;
    std::vector<CUnicodeString> parts, own;
    // Unsure what is whose: count it as named.
    if (doc->GetReferendedLocs(parts) != 0) return true;
    image->GetReferendedLocs(own);
    const auto count = [&](const std::vector<CUnicodeString>& locs) {
      size_t n = 0;
      for (const CUnicodeString& loc : locs)
        if (ImedText(loc) == wanted) ++n;
      return n;
    };
    // Counts are compared because the document's list includes the image's own names. If the image
    // names the location once and the document lists it twice, another user exists; one against
    // one proves nothing, and the search goes on below.
    if (count(parts) > count(own)) return true;
    break;
  }
  // Every unit of the image's resource part, and of the lists it and its parents belong to.
  std::vector<CXPLSingleResource*> parts;
  CXPLObject* list = image->GetParent();
  if (auto* own = dynamic_cast<CXPLSingleResource*>(list ? list->GetParent() : nullptr)) {
    // The image's own part goes in first so that it is searched even when no collection holds it.
    // It may appear again through its collection, which only repeats a search.
    parts.push_back(own);
    if (auto* holder = dynamic_cast<CXPLResourceCollection*>(own->GetParent()))
      for (CXPLResource* r = holder; r; r = r->GetParentResource())
        if (auto* l = dynamic_cast<CXPLResourceCollection*>(r))
          for (unsigned i = 0; i < l->GetResourceCount(); ++i)
            parts.push_back(l->GetResourceByIndex(i));
  }
  for (CXPLSingleResource* part : parts) {
    if (!part) continue;
    // A part can have empty collection slots, which the null test in the inner loop skips.
    for (const auto& units : part->m_pCollections)
      for (size_t k = 0; units && k < units->GetUnitCount(); ++k) {
        CXPLBaseUnit* unit = units->GetUnitByIndex(k);
        std::vector<CUnicodeString> locs;
        if (unit == image) {
          // Its substitution is the file being replaced; its picture still counts.
          if (auto* file = dynamic_cast<CXPLImageFileData*>(image->m_data.m_pData.get()))
            locs.push_back(file->m_file.GetLocation());
        } else if (unit) {
          unit->GetReferendedLocs(locs);
        }
        if (names(locs)) return true;
      }
  }
  return false;
}

long CXPLImageEditor::SetSubstitution(const __DKFILEINFO& info) {
  CXPLImage* image = Image();
  CXPLParserContext* context = image->GetParserContext();
  if (!context || info.length <= 0 || !info.data) return XPLR_IMED_SUBST_INPUT;
  // Copied before anything changes, because the substitution object is given its new location
  // further down while the old one is still needed for the checks and the removal.
  const CUnicodeString old =
      image->m_pSubstitution ? image->m_pSubstitution->GetLocation() : CUnicodeString();
  // Tested before the first change, so a refusal leaves both the image and the package as they
  // were.
  if (!old.IsEmpty() && ImedClimbs(ImedText(old))) return XPLR_IMED_CLIMBS;
  CXPLRoadMap* roads = context->RoadMap();
  if (!roads) return DKR_OUTOFMEMORY;

  if (!image->m_pSubstitution) {
    image->m_pSubstitution.reset(new (std::nothrow) CXPLContainerFile());
    if (!image->m_pSubstitution) return DKR_OUTOFMEMORY;
    image->m_pSubstitution->SetParent(image);
  }
  IEosContainer* package = context->DestContainer();
  if (!old.IsEmpty() && package) {
    const std::wstring folder = ImedText(ResBaseLoc());
    const std::wstring path = ImedText(old);
    // The old file must lie strictly inside the folder: with "/Doc_0/Res/", the path
    // "/Doc_0/Res/Image_7.png" qualifies but the folder itself does not. A folder of just "/" is
    // ruled out because every absolute path would match it.
    const bool own = folder.size() > 1 && folder.back() == L'/' && path.size() > folder.size() &&
                     path.compare(0, folder.size(), folder) == 0;
    // The cheap prefix test runs first and the search through the document only if it passes. The
    // status test limits removal to an existing file, so a missing file or a directory is left
    // alone.
    if (own && !NamedElsewhere(old) && package->GetPathStatus(old.GetBuffer()) == DK_PATH_FILE)
      package->DeleteFile(old.GetBuffer());
  }

  CUnicodeString id;
  id.Format(L"%ld", image->GetID());
  CUnicodeString location;
  long rc = roads->GenerateNewImageResFileLoc(ResBaseLoc(), CUnicodeString(info.name), id,
                                              CUnicodeString(L"Substitution"), location);
  if (rc != 0) return DKSiteCode(rc, XPLR_IMED_SUBST_LOC);
  *image->m_pSubstitution = location.GetBuffer();
  // The bytes are stored during this call, so the caller's buffer is not needed for the later
  // save.
  rc = context->ReplaceFile(location, info.data, info.length, DK_DECORATION_ZLIB);
  if (rc != 0) return DKSiteCode(rc, XPLR_IMED_SUBST_STORE);
  OnChange();
  return 0;
}

CUnicodeString CXPLImageEditor::GetTempImageFileLoc() const {
  return m_pPendingFile ? m_pPendingFile->m_file.GetLocation() : CUnicodeString();
}

long CXPLImageEditor::StorePendingBitmap(KTVF_VERSION version) {
  // Below version 1.2 the element still points into the cluster, so no bitmap is needed even if an
  // earlier Write named one.
  if (!m_pPendingFile || version < kImedV12) return 0;
  const CUnicodeString location = m_pPendingFile->m_file.GetLocation();
  CXPLImageData* data = Image()->m_data.m_pData.get();
  CXPLParserContext* context = Image()->GetParserContext();
  if (location.IsEmpty() || !data || data->GetImageType() != kImedTinyData || !context)
    return 0;
  unsigned char* bytes = nullptr;
  long length = 0;
  long rc = data->GetData(bytes, length);
  // Takes ownership before the result is checked, so the array is released on every return below,
  // including when GetData fails after allocating.
  std::unique_ptr<unsigned char[]> held(bytes);
  if (rc != 0) return rc;
  if (!bytes || length <= 0) return XPLR_IMED_NODATA;
  rc = context->ReplaceFile(location, bytes, length, DK_DECORATION_ZLIB);
  return rc == 0 ? 0 : DKSiteCode(rc, XPLR_IMED_BITMAP_STORE);
}

// Each picture kind moves in its own way: an unsaved local file is copied, a stored file is moved
// by its own editor, and a cluster picture only has its ids translated. The first failure ends the
// move, and steps already done are not undone.
long CXPLImageEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                      const __XPLPAGEMOVEVAR& var) {
  CXPLImage* image = Image();
  if (CXPLImageData* data = image->m_data.m_pData.get()) {
    if (data->GetImageType() == kImedFileData) {
      auto* fileData = static_cast<CXPLImageFileData*>(data);
      CXPLContainerFile& file = fileData->m_file;
      if (!fileData->GetTempDataFile().IsEmpty() && !file.GetLocation().IsEmpty()) {
        // A picture given as a local file and not saved yet: the copy stores that file now,
        // and then reads its own package like any stored picture.
        CUnicodeString moved;
        long rc = XPLCopyLocalFileForMove(fileData->GetTempDataFile(), file.GetLocation(), param,
                                          var, moved);
        if (rc != 0) return rc;
        // Location, context and pending path change together. Clearing the path makes a second
        // move take the stored-file branch instead of copying the local file again.
        file = moved.GetBuffer();
        file.SetParserContext(param.m_pTargetContext);
        fileData->SetTempDataFile(CUnicodeString());
      } else if (CXPLEditorObject* editor = file.GetEditorObj()) {
        long rc = editor->DoChangeForMove(param, var);
        if (rc != 0) return rc;
      }
    } else if (data->GetImageType() == kImedTinyData) {
      auto* tiny = static_cast<CXPLTinyImageData*>(data);
      // Only positive ids are translated; zero means no reference and must stay zero, because
      // Write tests for it.
      if (tiny->m_nBaseRef > 0) tiny->m_nBaseRef = param.GetNewID(tiny->m_nBaseRef);
      if (tiny->m_nColorSpace > 0) tiny->m_nColorSpace = param.GetNewID(tiny->m_nColorSpace);
    }
  }
  if (image->m_pSubstitution)
    if (CXPLEditorObject* editor = image->m_pSubstitution->GetEditorObj()) {
      long rc = editor->DoChangeForMove(param, var);
      if (rc != 0) return rc;
    }
  // Comes last because the base gives the image its new id and context; a failure above returns
  // with both still unchanged.
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

// Attributes must all be written before the first child element, since a start tag cannot take
// more once content begins. The order is therefore common attributes, sizes, common elements,
// substitution and finally the picture data.
long CXPLImageEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLImage* image = Image();
  long rc = WriteGraphicUnitAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_IMED_COMMON_ATTRS);
  // The cast drops fractions before the test, so 640.7 is written as 640, and 0.9 becomes 0 and is
  // left out.
  const int width = static_cast<int>(image->GetImageWidth());
  const int height = static_cast<int>(image->GetImageHeight());
  if (width >= 1 && (rc = ImedAttribute(writer, L"Width", width, XPLR_IMED_WIDTH))) return rc;
  if (height >= 1 && (rc = ImedAttribute(writer, L"Height", height, XPLR_IMED_HEIGHT)))
    return rc;
  if (ImedUnitSizeWritten(image->GetImageUnitWidth()) &&
      (rc = ImedAttribute(writer, L"UnitWidth", image->GetImageUnitWidth(), XPLR_IMED_UNITWIDTH)))
    return rc;
  if (ImedUnitSizeWritten(image->GetImageUnitHeight()) &&
      (rc = ImedAttribute(writer, L"UnitHeight", image->GetImageUnitHeight(),
                          XPLR_IMED_UNITHEIGHT)))
    return rc;
  rc = WriteGraphicUnitElements(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_IMED_COMMON_ELEMS);
  if (image->m_pSubstitution && !image->m_pSubstitution->GetLocation().IsEmpty() &&
      (rc = ImedLocationElement(writer, L"Substitution", image->m_pSubstitution->GetLocation(),
                                XPLR_IMED_SUBSTITUTION)))
    return rc;

  CXPLImageData* data = image->m_data.m_pData.get();
  CXPLParserContext* context = image->GetParserContext();
  // All conditions must hold: a cluster picture, a document older than 1.2 and a target of 1.2 or
  // later. The name is made only once per editor, so writing again repeats the same location and
  // the stored bitmap still matches the reference.
  if (!m_pPendingFile && data && data->GetImageType() == kImedTinyData && context &&
      context->Version() < kImedV12 && version >= kImedV12) {
    std::unique_ptr<CXPLImageFileData> pending(new (std::nothrow) CXPLImageFileData());
    if (!pending) return DKR_OUTOFMEMORY;
    CXPLRoadMap* roads = context->RoadMap();
    if (!roads) return DKR_OUTOFMEMORY;
    CUnicodeString id;
    id.Format(L"%ld", image->GetID());
    CUnicodeString location;
    if ((rc = roads->GenerateNewImageResFileLoc(ResBaseLoc(), CUnicodeString(L"bmp"), id,
                                                CUnicodeString(), location)) != 0)
      return DKSiteCode(rc, XPLR_IMED_PENDING_NOLOC);
    pending->m_file = location.GetBuffer();
    pending->m_file.SetParent(image);
    m_pPendingFile = std::move(pending);
  }

  if ((rc = writer->WriteStartElement(L"Data")) != 0) return DKSiteCode(rc, XPLR_IMED_DATA_START);
  // The pending bitmap takes precedence over the image's real data, but only for a target of 1.2
  // or later. The same editor writing an older version afterwards falls through to the cluster
  // reference.
  if (m_pPendingFile && version >= kImedV12) {
    const CUnicodeString& location = m_pPendingFile->m_file.GetLocation();
    if (location.IsEmpty()) return XPLR_IMED_PENDING_NOLOC;
    if ((rc = ImedLocationElement(writer, L"ImageFile", location, XPLR_IMED_PENDING_FILE)))
      return rc;
  } else if (!data) {
    return XPLR_IMED_NODATA;
  } else if (data->GetImageType() == kImedFileData) {
    const CUnicodeString& location = static_cast<CXPLImageFileData*>(data)->m_file.GetLocation();
    if (location.IsEmpty()) return XPLR_IMED_FILE_NOLOC;
    if ((rc = ImedLocationElement(writer, L"ImageFile", location, XPLR_IMED_FILE))) return rc;
  } else if (data->GetImageType() == kImedTinyData) {
    auto* tiny = static_cast<CXPLTinyImageData*>(data);
    if ((rc = writer->WriteStartElement(L"ImageFileEx")) != 0)
      return DKSiteCode(rc, XPLR_IMED_EX_START);
    // Index counts from 1, so 0 is as invalid as a missing cluster or colour space id. The element
    // has already been started here, so a refusal leaves it and Data open in the output.
    if (tiny->m_nBaseRef == 0 || tiny->m_nColorSpace == 0 || tiny->m_nIndex < 1)
      return XPLR_IMED_EX_REFS;
    if ((rc = ImedAttribute(writer, L"BaseRef", tiny->m_nBaseRef, XPLR_IMED_EX_BASEREF)))
      return rc;
    if ((rc = ImedAttribute(writer, L"Index", tiny->m_nIndex, XPLR_IMED_EX_INDEX))) return rc;
    if ((rc = ImedAttribute(writer, L"ColorSpace", tiny->m_nColorSpace,
                            XPLR_IMED_EX_COLORSPACE)))
      return rc;
    if ((rc = writer->WriteEndElement(L"ImageFileEx")) != 0)
      return DKSiteCode(rc, XPLR_IMED_EX_END);
  } else {
    return XPLR_IMED_DATA_KIND;
  }
  rc = writer->WriteEndElement(L"Data");
  return rc == 0 ? 0 : DKSiteCode(rc, XPLR_IMED_DATA_END);
}
