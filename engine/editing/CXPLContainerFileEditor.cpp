// Pending data of package file references and their writing on save and page moves.
#include "engine/editing/CXPLContainerFileEditor.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/file/XEKFileOp.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cstring>
#include <new>

namespace {

// Data files are stored deflated.
constexpr int kDeflate = DK_DECORATION_ZLIB;

/// Stores bytes at path in the context's destination. The context refuses empty data, but an
/// empty stored file is still a file to copy.
long StoreBytes(CXPLParserContext* context, const CUnicodeString& path,
                const unsigned char* bytes, long long length) {
  if (length > 0) return context->ReplaceFile(path, bytes, length, kDeflate);
  IEosContainer* dest = context->DestContainer();
  if (!dest || path.IsEmpty()) return DKR_FAILED;
  static const unsigned char kNothing = 0;
  __DKDECORATIONINFO steps[2];
  steps[0].code = kDeflate;
  return dest->ReplaceFile(path.GetBuffer(), &kNothing, 0, steps, 2, false);
}

// Whether a location can name a file of the package: one that opens with a scheme ("file://",
// "http:") names something outside it, which no save or copy carries.
bool NamesPackageFile(const CUnicodeString& location) {
  for (unsigned i = 0; i < location.Length(); ++i) {
    const wchar_t ch = location[i];
    if (ch == L':') return false;
    if (ch == L'/' || ch == L'\\') return true;
  }
  return true;
}

}  // namespace

CXPLContainerFileEditor::CXPLContainerFileEditor(CXPLObject* file)
    : CXPLPartEditorObject(file) {}

CXPLContainerFileEditor::~CXPLContainerFileEditor() = default;

CXPLContainerFile* CXPLContainerFileEditor::File() const {
  return static_cast<CXPLContainerFile*>(GetTarget());
}

void CXPLContainerFileEditor::DropPendingData() {
  m_strPendingPath.Empty();
  m_pPendingData.reset();
  m_info = __DKFILEINFO();
}

long CXPLContainerFileEditor::SetData(const wchar_t* path) {
  if (!path || !*path) return DKR_INVALIDARG;
  return SetData(CUnicodeString(path));
}

long CXPLContainerFileEditor::SetData(const CUnicodeString& path) {
  if (path.IsEmpty()) return DKR_INVALIDARG;
  DropPendingData();
  m_strPendingPath = path;
  OnChange();
  return 0;
}

long CXPLContainerFileEditor::SetData(const __DKFILEINFO& info) {
  if (!info.data || info.length < 1) return DKR_INVALIDARG;
  DropPendingData();
  std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[info.length]);
  if (!copy) return DKR_FAILED;
  std::memcpy(copy.get(), info.data, static_cast<size_t>(info.length));
  m_info = info;
  m_info.name[sizeof(m_info.name) / sizeof(m_info.name[0]) - 1] = 0;
  m_info.data = copy.get();
  m_pPendingData = std::move(copy);
  OnChange();
  return 0;
}

long CXPLContainerFileEditor::OpenPendingData(DKStreamPtr& out) const {
  if (!IsModified()) return DKR_FAILED;
  IEosStream* stream = nullptr;
  if (!m_strPendingPath.IsEmpty()) {
    DK_FILESTREAM_PARAM param;
    param.path = m_strPendingPath.GetBuffer();
    long rc = IEosStream::CreateEosStream(stream, DK_STREAM_FILE, &param, DK_OPENMODE_READ);
    if (rc != 0) return rc;
    // Over the caller's file, which must outlive the stream: deleted, never destroyed.
    out = DKHoldStream(stream, DKStreamRelease::kDelete);
    return 0;
  }
  if (!m_pPendingData) return DKR_FAILED;
  // A copy of its own: the pending bytes may be replaced while a reader holds the stream.
  long rc = IEosStream::CreateEosStream(stream, DK_STREAM_DYNAMICMEMORY, nullptr,
                                        DK_OPENMODE_WRITE);
  if (rc != 0) return rc;
  DKStreamPtr held = DKHoldStream(stream, DKStreamRelease::kDestroy);
  rc = stream->WriteData(m_pPendingData.get(), m_info.length);
  if (rc == 0) rc = stream->Close();
  if (rc == 0) rc = stream->Open(DK_OPENMODE_READ);
  if (rc != 0) return rc;
  out = std::move(held);
  return 0;
}

long CXPLContainerFileEditor::ReadPendingData(__DKFILEINFO& info) const {
  if (!m_strPendingPath.IsEmpty()) return ReadFileInfoFromFile(m_strPendingPath, info);
  if (!m_pPendingData) return DKR_FAILED;
  return CloneDKFileInfo(m_info, info);
}

long CXPLContainerFileEditor::FlushData() {
  CXPLContainerFile* file = File();
  CXPLParserContext* context = file->GetParserContext();
  const bool force = context && context->IsForceSave();
  if (!IsModified()) {
    // Written by a save whose batch committed since.
    DropPendingData();
    if (!force) return 0;
  }
  const CUnicodeString& path = file->GetLocation();
  if (path.IsEmpty() || !context) return XPLR_CFE_NOPATH;
  if (!m_strPendingPath.IsEmpty()) {
    long rc = context->ReplaceFile(path, m_strPendingPath, kDeflate);
    if (rc != 0) return DKSiteCode(rc, XPLR_CFE_WRITEFILE);
  } else if (m_pPendingData) {
    long rc = context->ReplaceFile(path, m_pPendingData.get(), m_info.length, kDeflate);
    if (rc != 0) return DKSiteCode(rc, XPLR_CFE_WRITEMEMORY);
  } else if (!force) {
    return XPLR_CFE_NODATA;
  } else if (!NamesPackageFile(path)) {
    // Nothing of the package to copy: the copy names the same outside file.
  } else {
    unsigned char* bytes = nullptr;
    long long length = 0;
    long rc = context->ExtractFileToMemory(path, bytes, length, false);
    std::unique_ptr<unsigned char[]> hold(bytes);
    if (rc != 0) return DKSiteCode(rc, XPLR_CFE_COPYREAD);
    rc = StoreBytes(context, path, bytes, length);
    if (rc != 0) return DKSiteCode(rc, XPLR_CFE_COPYWRITE);
  }
  // The source document still has to save its own pending data after a save as.
  if (context->IsSaveAs()) return 0;
  if (!XPLInSaveBatch(context)) DropPendingData();
  OnSaveToContainer();
  return 0;
}

long CXPLContainerFileEditor::FlushData(CXPLParserContext* target,
                                        const CUnicodeString& targetPath) {
  CXPLContainerFile* file = File();
  const CUnicodeString path = file->GetLocation();
  CXPLParserContext* source = file->GetParserContext();
  CXPLParserContext* to = target ? target : source;
  const CUnicodeString& toPath = target ? targetPath : path;
  if (path.IsEmpty() || toPath.IsEmpty() || !NamesPackageFile(path)) return 0;
  if (!source || !to) return XPLR_CFE_MOVE_READ;
  unsigned char* bytes = nullptr;
  long long length = 0;
  long rc = source->ExtractFileToMemory(path, bytes, length, false);
  std::unique_ptr<unsigned char[]> hold(bytes);
  if (rc != 0) return DKSiteCode(rc, XPLR_CFE_MOVE_READ);
  rc = StoreBytes(to, toPath, bytes, length);
  if (rc != 0) return DKSiteCode(rc, XPLR_CFE_MOVE_WRITE);
  if (target) *file = toPath.GetBuffer();
  return 0;
}

long CXPLContainerFileEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                              const __XPLPAGEMOVEVAR& var) {
  CXPLContainerFile* file = File();
  CXPLParserContext* target = param.m_pTargetContext;
  // A file outside the package goes nowhere: the copy names it as the source does.
  if (!file->GetLocation().IsEmpty() && NamesPackageFile(file->GetLocation())) {
    CUnicodeString moved;
    long rc = 0;
    // Unsaved data goes with the copy; the stored file may be older or absent.
    if (!m_strPendingPath.IsEmpty()) {
      rc = XPLCopyLocalFileForMove(m_strPendingPath, file->GetLocation(), param, var, moved);
    } else if (m_pPendingData) {
      rc = XPLCopyFileForMove(file->GetParserContext(), file->GetLocation(),
                              m_pPendingData.get(), m_info.length, param, var, moved);
    } else {
      rc = XPLCopyFileForMove(file->GetParserContext(), file->GetLocation(), nullptr, 0, param,
                              var, moved);
    }
    if (rc != 0) return rc;
    *file = moved.GetBuffer();
    if (!IsModified()) DropPendingData();
  }
  // The copy is stored already: no change notice.
  file->SetParserContext(target);
  return 0;
}

long XPLCarryPendingFile(const CXPLContainerFile* from, CXPLContainerFile* to) {
  if (!from || !to || from == to || !from->HasEditor()) return 0;
  auto* source = dynamic_cast<CXPLContainerFileEditor*>(
      const_cast<CXPLContainerFile*>(from)->GetEditorObj());
  if (!source || !source->HasPendingData()) return 0;
  auto* editor = dynamic_cast<CXPLContainerFileEditor*>(to->GetEditorObj());
  return editor ? editor->TakePendingData(*source) : DKR_OUTOFMEMORY;
}

long CXPLContainerFileEditor::TakePendingData(const CXPLContainerFileEditor& from) {
  if (&from == this) return 0;
  if (!from.m_strPendingPath.IsEmpty()) {
    DropPendingData();
    m_strPendingPath = from.m_strPendingPath;
    return 0;
  }
  if (!from.m_pPendingData) return 0;
  std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[from.m_info.length]);
  if (!copy) return DKR_OUTOFMEMORY;
  std::memcpy(copy.get(), from.m_pPendingData.get(), static_cast<size_t>(from.m_info.length));
  DropPendingData();
  m_info = from.m_info;
  m_info.data = copy.get();
  m_pPendingData = std::move(copy);
  return 0;
}

namespace {

// Where a move stores the file at location: under its last name in the move's folder. Both are
// folded first; XPLR_CFE_MOVE_BADLOC for a location or folder above the package root, a folder
// that is not absolute or a name that is no file name.
long MoveTarget(const CUnicodeString& location, const __XPLPAGEMOVEVAR& var,
                CUnicodeString& from, CUnicodeString& to) {
  from = location;
  if (from.IsEmpty() || !RelToAbsLoc(from, CUnicodeString(L"/"))) return XPLR_CFE_MOVE_BADLOC;
  const int a = from.ReverseFind(L'/'), b = from.ReverseFind(L'\\');
  const int slash = a > b ? a : b;
  const CUnicodeString name = from.Mid(static_cast<unsigned>(slash + 1),
                                       from.Length() - static_cast<unsigned>(slash + 1));
  if (name.IsEmpty() || name == CUnicodeString(L".") || name == CUnicodeString(L".."))
    return XPLR_CFE_MOVE_BADLOC;
  CUnicodeString folder = var.m_strNewLoc;
  if (folder.IsEmpty() || (folder[0] != L'/' && folder[0] != L'\\') ||
      !RelToAbsLoc(folder, CUnicodeString(L"/")))
    return XPLR_CFE_MOVE_BADLOC;
  if (folder.GetAt(folder.Length() - 1) != L'/') folder += L"/";
  to = folder;
  to += name;
  return 0;
}

}  // namespace

long XPLCopyLocalFileForMove(const CUnicodeString& file, const CUnicodeString& location,
                             const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var,
                             CUnicodeString& moved) {
  moved.Empty();
  CXPLParserContext* target = param.m_pTargetContext;
  if (!target) return XPLR_CFE_MOVE_WRITE;
  CUnicodeString from, to;
  if (long rc = MoveTarget(location, var, from, to)) return rc;
  if (file.IsEmpty()) return XPLR_CFE_MOVE_READ;
  long rc = target->ReplaceFile(to, file, kDeflate);
  if (rc != 0) return DKSiteCode(rc, XPLR_CFE_MOVE_WRITE);
  moved = to;
  return 0;
}

long XPLCopyFileForMove(CXPLParserContext* source, const CUnicodeString& location,
                        const unsigned char* data, long long length,
                        const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var,
                        CUnicodeString& moved) {
  moved.Empty();
  CXPLParserContext* target = param.m_pTargetContext;
  if (!target) return XPLR_CFE_MOVE_WRITE;
  CUnicodeString from, to;
  if (long rc = MoveTarget(location, var, from, to)) return rc;
  long rc = 0;
  if (data) {
    rc = StoreBytes(target, to, data, length);
  } else {
    IEosContainer* container = source ? source->SourceContainer() : nullptr;
    if (!container) return XPLR_CFE_MOVE_READ;
    DKStreamPtr copy;
    __DKDECORATIONINFO request;
    request.code = DK_DECORATION_END;  // decoded: stored again deflated
    rc = container->ExtractFileCopy(from.GetBuffer(), copy, 0, &request);
    if (rc != 0 || !copy) return DKSiteCode(rc == 0 ? DKR_FAILED : rc, XPLR_CFE_MOVE_READ);
    long long size = -1;
    if (copy->Open(DK_OPENMODE_READ) == 0) {
      size = copy->GetLength();
      copy->Close();
    }
    rc = size == 0 ? StoreBytes(target, to, nullptr, 0)
                   : target->ReplaceFile(to, copy.get(), kDeflate);
  }
  if (rc != 0) return DKSiteCode(rc, XPLR_CFE_MOVE_WRITE);
  moved = to;
  return 0;
}
