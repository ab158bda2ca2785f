// The forms part and its form data. A Forms part is read once; each form entered by name has
// its data documents loaded then, and a form without form data gets an empty one (and a new
// part location) when a value is first set. Data documents come from package parts and from
// callers, so they only ever go through the DOM's bounded parser, and a document declaring a
// DTD is refused outright rather than trusted to be inert.
#include "engine/interactive/CXPLForms.h"

#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/XPLFormsHooks.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>

namespace {

bool DeclaresDTD(const CXMLDOMDocument& document) {
  const TiXmlDocument* doc = document.Document();
  for (const TiXmlNode* node = doc ? doc->FirstChild() : nullptr; node;
       node = node->NextSibling()) {
    const TiXmlUnknown* unknown = node->ToUnknown();
    if (unknown && std::strncmp(unknown->Value(), "!DOCTYPE", 8) == 0) return true;
  }
  return false;
}

std::unique_ptr<CXMLDOMDocument> OpenData(const unsigned char* data, long long length) {
  if (!data || length <= 0 || length > CEosXMLParser::kMaxBytes) return nullptr;
  std::unique_ptr<CXMLDOMDocument> document(
      CEosXMLParser::OpenXMLForDocument(data, static_cast<long>(length)));
  if (document && DeclaresDTD(*document)) document.reset();
  return document;
}

}  // namespace

// ---- CXPLFormData

CXPLFormData::CXPLFormData() = default;
CXPLFormData::~CXPLFormData() = default;

long CXPLFormData::LoadFormData(CXPLParserContext* context, const CUnicodeString& location) {
  if (location.IsEmpty() || !context) return XPLR_FORMDATA_LOAD_ARGS;
  m_pDocument.reset();
  unsigned char* bytes = nullptr;
  long long length = 0;
  long rc = context->ExtractFileToMemory(location, bytes, length, false);
  std::unique_ptr<unsigned char[]> hold(bytes);
  if (rc != 0) return DKSiteCode(rc, XPLR_FORMDATA_LOAD_READ);
  m_pDocument = OpenData(bytes, length);
  if (m_pDocument) return 0;
  return XPLR_FORMDATA_LOAD_XML;
}

long CXPLFormData::SetFormData(CXPLParserContext* context, const unsigned char* data,
                               long length) {
  if (!context || !data || length <= 0) return XPLR_FORMDATA_SET_ARGS;
  m_pDocument = OpenData(data, length);
  if (!m_pDocument) return XPLR_FORMDATA_SET_XML;
  m_bModified = true;
  return 0;
}

long CXPLFormData::SaveFormData(CXPLParserContext* context, const CUnicodeString& location) const {
  if (!context || location.IsEmpty()) return XPLR_FORMDATA_SAVE_ARGS;
  if (m_pDocument) {
    long rc = context->ReplaceFile(location, m_pDocument.get(), DK_DECORATION_ZLIB);
    return DKSiteCode(rc, XPLR_FORMDATA_SAVE_DOC);
  }
  long rc = context->ReplaceFile(location, reinterpret_cast<const unsigned char*>(kEmptyPart),
                                 static_cast<long long>(sizeof(kEmptyPart) - 1),
                                 DK_DECORATION_ZLIB);
  return DKSiteCode(rc, XPLR_FORMDATA_SAVE_EMPTY);
}

long CXPLFormData::GetFormData(std::unique_ptr<unsigned char[]>& bytes, long& length) const {
  bytes.reset();
  length = 0;
  if (!m_pDocument) return DKR_FAILED;
  unsigned char* buffer = nullptr;
  long size = 0;
  const bool saved = m_pDocument->SaveXML(0, buffer, size);
  if (saved && size > 0) bytes.reset(new (std::nothrow) unsigned char[size]);
  if (bytes) std::memcpy(bytes.get(), buffer, static_cast<size_t>(size));
  CXMLDOMDocument::ReleaseBuffer(buffer);
  if (!saved || size <= 0) return DKR_FAILED;
  if (!bytes) return DKR_OUTOFMEMORY;
  length = size;
  return 0;
}

long CXPLFormData::GetTextOfXPath(const CUnicodeString& path, CUnicodeString& text) const {
  if (path.IsEmpty() || !m_pDocument) return XPLR_FORMDATA_NOPATH;
  text.Empty();
  if (m_pDocument->GetTextOfXPath(path, text) == 0) return 0;
  return DKR_FAILED;
}

long CXPLFormData::SetTextOfXPath(const CUnicodeString& path, const CUnicodeString& text) {
  if (path.IsEmpty()) return DKR_FAILED;
  const bool made = !m_pDocument;
  if (made) {
    m_pDocument.reset(new (std::nothrow) CXMLDOMDocument());
    if (!m_pDocument) return DKR_OUTOFMEMORY;
  }
  if (m_pDocument->SetTextOfXPath(path, text) != 0) {
    if (made) m_pDocument.reset();  // a path that made nothing usable leaves no document
    return DKR_FAILED;
  }
  m_bModified = true;
  return 0;
}

// ---- CXPLForm

void* CXPLForm::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKForm: return static_cast<IXEKForm*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKFormEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLForm::SetParent(CXPLObject* parent) {
  long rc = CXPLBaseUnit::SetParent(parent);
  m_dataLoc.SetParent(this);
  m_dataSchema.SetParent(this);
  m_defaultFormData.SetParent(this);
  m_formData.SetParent(this);
  return rc;
}

long CXPLForm::PostParse() {
  if (m_strName.IsEmpty()) {
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddError(XPLR_FORM_NONAME, static_cast<unsigned long>(GetID()));
    return XPLR_FORM_NONAME;
  }
  return XPLIsSafeFormName(m_strName) ? 0 : XPLR_FORM_BADNAME;
}

long CXPLForm::InitFormData(bool& created) {
  created = false;
  if (m_pFormDataObj) return 0;
  CUnicodeString location;
  if (m_formData.GetLocation().IsEmpty()) {
    CXPLParserContext* context = GetParserContext();
    long rc = XPLMakeFormDataLoc(context ? context->RoadMap() : nullptr, m_strName, location);
    if (rc != 0) return rc;
  }
  m_pFormDataObj.reset(new (std::nothrow) CXPLFormData());
  if (!m_pFormDataObj) return DKR_OUTOFMEMORY;
  if (!location.IsEmpty()) {
    m_formData = location.GetBuffer();
    created = true;
  }
  return 0;
}

namespace {

long ReadStoredPart(CXPLParserContext* context, const CXPLContainerFile& file,
                    __DKFILEINFO& info) {
  unsigned char* bytes = nullptr;
  long long length = 0;
  DKStreamPtr pending;
  long rc;
  if (file.OpenPendingData(pending) == 0) {
    rc = IEosStream::NewBufferForStreamData(pending.get(), bytes, length);
  } else {
    rc = context ? context->ExtractFileToMemory(file.GetLocation(), bytes, length, false)
                 : DKR_FAILED;
  }
  std::unique_ptr<unsigned char[]> hold(bytes);
  if (rc != 0) return rc;
  if (length > INT32_MAX) return DKR_OUTOFMEMORY;
  info.data = hold.release();
  info.length = static_cast<int32_t>(length);
  CUnicodeString ext;
  GetFileExtName(file.GetLocation(), ext);
  SafeCopySubWString(info.name, 32, ext.GetBuffer(), ext.Length());
  return 0;
}

}  // namespace

long CXPLForm::GetFormData(__DKFILEINFO& info) {
  if (!m_pFormDataObj) return DKR_FAILED;
  return ReadStoredPart(GetParserContext(), m_formData, info);
}

long CXPLForm::GetDefaultFormData(__DKFILEINFO& info) {
  if (!m_pDefaultFormDataObj) return DKR_FAILED;
  return ReadStoredPart(GetParserContext(), m_defaultFormData, info);
}

long CXPLForm::FreeFormData(__DKFILEINFO& info) {
  delete[] info.data;
  info.data = nullptr;
  info.length = 0;
  info.name[0] = 0;
  return 0;
}

// ---- CXPLForms

void* CXPLForms::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKForms: return static_cast<IXEKForms*>(this);
    case XEK_IID_IXEKFormsEditor: return EditorInterface(id);
    default: return CXPLObject::QueryInterface(id);
  }
}

bool CXPLForms::NameLess::operator()(const wchar_t* a, const wchar_t* b) const {
  return std::wcscmp(a, b) < 0;
}

CXPLForms::CXPLForms(CXPLObject* parent, const CUnicodeString& location)
    : m_strLocation(location) {
  SetParent(parent);
}

CXPLForms::CXPLForms(CXPLObject* parent) {
  SetParent(parent);
  CXPLParserContext* context = GetParserContext();
  if (context && context->RoadMap()) context->RoadMap()->GenerateFormsLoc(m_strLocation);
}

long CXPLForms::Parse(CXPLResource* resource) {
  if (!m_pForms.empty()) return 0;
  if (m_strLocation.IsEmpty()) return XPLR_FORMS_NOLOC;
  CXPLParserContext* context = GetParserContext();
  if (!context || !context->ParserTrees()) return XPLR_FORMS_PARSE;
  context->Logger().SetCurrentFilename(m_strLocation.GetBuffer());
  long rc;
  {
    CXPLParserSAXHandler handler(context->ParserTrees()->GetFormsParserTree(), this,
                                 &context->Logger());
    rc = context->ParseXMLFile(m_strLocation, &handler, &handler);
  }
  // A part whose every form was dropped (a form's name refused, say) fails its root too;
  // name the cause.
  if (m_pForms.empty()) {
    context->Logger().AddError(XPLR_FORMS_NOFORM, 0ul);
    return XPLR_FORMS_NOFORM;
  }
  if (rc != 0) return DKSiteCode(rc, XPLR_FORMS_PARSE);
  InitMaps(resource);
  return 0;
}

namespace {

// Loads the form data (or default data) a form names: 0 when it names none (form data only),
// else the logged code of what went wrong; the form stays usable without it.
long LoadFormDataRef(CXPLForm& form, const CUnicodeString& formsLoc, bool isDefault) {
  CXPLContainerFile& file = isDefault ? form.m_defaultFormData : form.m_formData;
  CXPLParserLogger* logger = form.GetLogger();
  const unsigned long id = static_cast<unsigned long>(form.GetID());
  auto fail = [&](long code) {
    if (logger) logger->AddError(code, id);
    return code;
  };
  if (file.GetLocation().IsEmpty()) return isDefault ? fail(XPLR_FORM_NODEFAULTDATA) : 0;
  const long bad = isDefault ? XPLR_FORM_BADDEFAULTDATA : XPLR_FORM_BADDATA;
  CUnicodeString folder, location = file.GetLocation();
  GetMaxPath(formsLoc, folder);
  if (!RelToAbsLoc(location, folder)) return fail(bad);
  file = location.GetBuffer();
  std::unique_ptr<CXPLFormData> data(new (std::nothrow) CXPLFormData());
  if (!data) return DKR_OUTOFMEMORY;
  if (data->LoadFormData(form.GetParserContext(), location) != 0) return fail(bad);
  (isDefault ? form.m_pDefaultFormDataObj : form.m_pFormDataObj) = std::move(data);
  return 0;
}

}  // namespace

void CXPLForms::InitMaps(CXPLResource* resource) {
  CXPLParserLogger* logger = GetLogger();
  auto log = [logger](long code, unsigned long id) {
    if (logger) logger->AddError(code, id);
  };
  m_formsByName.clear();
  for (const std::unique_ptr<CXPLForm>& form : m_pForms) {
    const unsigned long id = static_cast<unsigned long>(form->GetID());
    const wchar_t* name = form->GetName();
    if (!name) {
      log(XPLR_FORM_NONAME, id);
      continue;
    }
    if (!m_formsByName.emplace(name, form.get()).second) {
      log(XPLR_FORM_DUPNAME, id);
      continue;
    }
    LoadFormDataRef(*form, m_strLocation, false);
    LoadFormDataRef(*form, m_strLocation, true);
  }
  m_stylesByName.clear();
  for (const std::unique_ptr<CXPLControlStyle>& style : m_pStyles) {
    const wchar_t* name = style->GetName();
    if (!name) {
      if (logger) logger->AddError(XPLR_STYLE_NONAME, 0ul);
    } else if (style->UpdateResource(resource) != 0) {
      if (logger) logger->AddError(XPLR_STYLE_INVALID, name);
    } else if (!m_stylesByName.emplace(name, style.get()).second) {
      if (logger) logger->AddError(XPLR_STYLE_DUPNAME, name);
    }
  }
}

void CXPLForms::IndexNames() {
  m_formsByName.clear();
  for (const std::unique_ptr<CXPLForm>& form : m_pForms)
    if (form && form->GetName()) m_formsByName.emplace(form->GetName(), form.get());
  m_stylesByName.clear();
  for (const std::unique_ptr<CXPLControlStyle>& style : m_pStyles)
    if (style && style->GetName()) m_stylesByName.emplace(style->GetName(), style.get());
}

CXPLForm* CXPLForms::GetFormByBindingPath(const CUnicodeString& path, CUnicodeString& rest) const {
  if (path.IsEmpty() || m_pForms.empty()) return nullptr;
  const int colon = path.Find(L':');
  if (colon < 1 || colon + 1 >= static_cast<int>(path.Length())) return nullptr;
  rest = path.Mid(static_cast<unsigned>(colon + 1), path.Length() - colon - 1);
  const CUnicodeString name = path.Left(static_cast<unsigned>(colon));
  auto it = m_formsByName.find(name.GetBuffer());
  return it == m_formsByName.end() ? nullptr : it->second;
}

long CXPLForms::GetBindingValue(const wchar_t* path, const wchar_t*& value) {
  value = nullptr;
  CUnicodeString rest;
  CXPLForm* form = path ? GetFormByBindingPath(CUnicodeString(path), rest) : nullptr;
  if (!form || !form->GetFormDataObj()) return XPLR_FORMS_NOVALUE;
  long rc = form->GetFormDataObj()->GetTextOfXPath(rest, m_strBindingValue);
  if (rc == DKR_FAILED) return XPLR_FORMS_NOVALUE;
  if (rc != 0) return rc;
  value = m_strBindingValue.GetBufferOrNull();
  return 0;
}

int CXPLForms::GetFormIndex(const CXPLForm* form) const {
  for (size_t i = 0; i < m_pForms.size(); ++i)
    if (m_pForms[i].get() == form) return static_cast<int>(i);
  return -1;
}

CXPLForm* CXPLForms::GetFormByIndex(unsigned index) const {
  return index < m_pForms.size() ? m_pForms[index].get() : nullptr;
}

CXPLForm* CXPLForms::GetFormByName(const wchar_t* name) const {
  if (!name || !*name) return nullptr;
  auto it = m_formsByName.find(name);
  return it == m_formsByName.end() ? nullptr : it->second;
}

CXPLControlStyle* CXPLForms::GetControlStyleByIndex(unsigned index) const {
  return index < m_pStyles.size() ? m_pStyles[index].get() : nullptr;
}

CXPLControlStyle* CXPLForms::GetControlStyleByName(const wchar_t* name) const {
  if (!name || !*name) return nullptr;
  auto it = m_stylesByName.find(name);
  return it == m_stylesByName.end() ? nullptr : it->second;
}

// ---- The document's forms

namespace {

CXPLObject* OpenForms(CXPLDocument* doc, const CUnicodeString& location) {
  if (!doc) return nullptr;
  std::unique_ptr<CXPLForms> forms(new (std::nothrow) CXPLForms(doc, location));
  if (!forms || forms->Parse(doc->GetResourceCollection()) != 0) return nullptr;
  return forms.release();
}

}  // namespace

CXPLForms* XPLFindForms(const CXPLObject* object) {
  XPLRegisterForms();  // a control drawn before the start registration still finds its forms
  for (const CXPLObject* o = object; o; o = o->GetParent()) {
    if (o->GetObjType() == XPL_OBJ_DOCUMENT) {
      CXPLDocument* doc = static_cast<CXPLDocument*>(const_cast<CXPLObject*>(o));
      return static_cast<CXPLForms*>(doc->GetFormsObject());
    }
  }
  return nullptr;
}

void XPLRegisterForms() {
  // Once, so that documents already reading the seam on other threads never see it written.
  static std::once_flag once;
  std::call_once(once, [] { XPLOpenForms = OpenForms; });
}
