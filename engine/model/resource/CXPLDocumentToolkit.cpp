/*
 * Changes a document's extension parts and form data inside its package, and saves the result.
 * Extension changes go to the package at once and then to the document's records, while form
 * values collect in m_forms and reach the package in Save. Both setters for forms follow one path:
 * FindForm locates or prepares the form, the new data is built apart from it, Adopt takes a new
 * form in, and only then is the data swapped. m_bChanged, or a changed signature list, is what
 * makes Save do anything.
 */
#include "engine/model/resource/CXPLDocumentToolkit.h"

#include "engine/base/DKResult.h"
#include "engine/base/CDKRWLock.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/base/XPLPlainID.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/resource/XPLFormDataLoc.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/storage/DKStorageResult.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <new>
#include <vector>

namespace {

const wchar_t* Or(const wchar_t* text) { return text ? text : L""; }

// The "ExtPart" element whose "PartID" is id (without case), or none.
bool FindExtPart(const CXMLDOMNode& extension, const CUnicodeString& id, CXMLDOMNode& out) {
  CXMLDOMNode child;
  // Child positions count from 1; the first nonzero result means there are no more.
  for (int i = 1; extension.GetElementChildByName(L"ExtPart", &child, i) == 0; ++i) {
    CUnicodeString value;
    if (child.GetAttributeByName(L"PartID", value) == 0 && value.CompareNoCase(id.GetBuffer()) == 0) {
      out = child;
      return true;
    }
  }
  return false;
}

// Copies by writing the document out as XML and parsing that again. A document without a root has
// nothing to write, so its copy is a new empty one; null means that the copy failed.
std::unique_ptr<CXMLDOMDocument> CopyOf(const CXMLDOMDocument& dom) {
  CXMLDOMNode root;
  if (dom.GetRootElement(&root) != 0) return std::unique_ptr<CXMLDOMDocument>(new (std::nothrow) CXMLDOMDocument());
  unsigned char* bytes = nullptr;
  long length = 0;
  std::unique_ptr<CXMLDOMDocument> copy;
  if (dom.SaveXML(0, bytes, length)) copy.reset(CEosXMLParser::OpenXMLForDocument(bytes, length));
  CXMLDOMDocument::ReleaseBuffer(bytes);
  return copy;
}

}  // namespace

// A form touched since the toolkit was made. FindForm hands it out with data set, formsPatch lives
// only until Adopt has stored it, and modified marks the data that Save still has to write.
struct CXPLDocumentToolkit::Form {
  CUnicodeString name;
  CUnicodeString dataLoc;
  std::unique_ptr<CXMLDOMDocument> data;
  std::unique_ptr<CXMLDOMDocument> formsPatch;  // the Forms part naming a new dataLoc
  bool modified = false;
};

CXPLDocumentToolkit::CXPLDocumentToolkit(CXPLDocument* document) : m_pDocument(document) {}
CXPLDocumentToolkit::~CXPLDocumentToolkit() = default;

void* CXPLDocumentToolkit::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKDocumentToolkit) return static_cast<IXEKDocumentToolkit*>(this);
  // Interfaces other than the toolkit's own are asked of the document.
  return m_pDocument ? m_pDocument->QueryInterface(id) : nullptr;
}

// Extracts a part of the package and parses it into dom. The two codes let the caller tell the
// failures apart: readCode is combined with the extraction's own result, openCode is returned when
// the bytes do not parse.
long CXPLDocumentToolkit::ReadPart(const CUnicodeString& location, long readCode, long openCode,
                                   std::unique_ptr<CXMLDOMDocument>& dom) {
  CXPLParserContext* context = m_pDocument->GetParserContext();
  unsigned char* bytes = nullptr;
  long long length = 0;
  long rc = context ? context->ExtractFileToMemory(location, bytes, length, false) : 1;
  // Takes ownership before the result is looked at, so the bytes are freed on every way out.
  std::unique_ptr<unsigned char[]> hold(bytes);
  if (rc != 0) return DKSiteCode(rc, readCode);
  dom.reset(CEosXMLParser::OpenXMLForDocument(bytes, static_cast<long>(length)));
  return dom ? 0 : openCode;
}

// Adds an extension part or updates the one with this id. The steps go from what is easy to drop
// to what is hard to undo: patch the document part in memory, store the data, store the document
// part, then change the records. A failure in the first two returns before the document part or a
// record has changed.
long CXPLDocumentToolkit::SetExtensionPartByID(const __DK_EXTENSION_PART& record) {
  if (!m_pDocument || !record.partID || !*record.partID) return DKR_INVALIDARG;
  const CUnicodeString id(record.partID);
  // The id names the data file: "x/../other" would write over another part's data.
  if (!XPLIsPlainID(id)) return DKR_INVALIDARG;
  CXPLParserContext* context = m_pDocument->GetParserContext();
  if (!context || !context->RoadMap()) return DKR_INVALIDARG;
  CXPLExtensionPart* part = m_pDocument->GetExtensionPartByID(id);

  // What the part will say; nothing of the document changes before the package does.
  CXPLExtensionPart wanted;
  // An existing part keeps its own spelling of the id, since FindExtPart matches without case and
  // the caller's may differ.
  wanted.m_strPartID = part ? part->m_strPartID : id;
  wanted.m_strName = Or(record.name);
  wanted.m_strVersion = Or(record.version);
  wanted.m_strAuthor = Or(record.author);
  wanted.m_strCompany = Or(record.company);
  CUnicodeString location;
  if (part) {
    location = part->m_data.GetLocation();
  } else {
    long rc = context->RoadMap()->GenerateExtensionPartDataLoc(id, location);
    if (rc != 0) return DKSiteCode(rc, XPLR_TK_DATALOC);
  }
  // When only the data is new, the document part needs no rewrite: dom stays null and step 3 is
  // skipped.
  const bool describe = !part || part->m_strName != wanted.m_strName ||
                        part->m_strVersion != wanted.m_strVersion ||
                        part->m_strAuthor != wanted.m_strAuthor ||
                        part->m_strCompany != wanted.m_strCompany;

  // 1. The patched document part, prepared but not stored.
  std::unique_ptr<CXMLDOMDocument> dom;
  if (describe) {
    long rc = ReadPart(m_pDocument->m_strDocLoc, XPLR_TK_READDOC, XPLR_TK_OPENDOC, dom);
    if (rc != 0) return rc;
    CXMLDOMNode root, extension, element;
    if (dom->GetRootElement(&root) != 0) return XPLR_TK_ROOT;
    // Elements that are missing are made as they are needed. All of this happens in dom alone, so
    // an early return simply discards it.
    if (root.GetElementChildByName(L"Extension", &extension, 1) != 0) {
      std::unique_ptr<CXMLDOMNode> made(root.AppendNewElementChild(L"Extension"));
      if (!made) return DKR_OUTOFMEMORY;
      extension = *made;
    }
    // A matching element is reused, so setting the same id again updates its attributes instead of
    // adding a second entry.
    if (!FindExtPart(extension, wanted.m_strPartID, element)) {
      std::unique_ptr<CXMLDOMNode> made(extension.AppendNewElementChild(L"ExtPart"));
      if (!made) return DKR_OUTOFMEMORY;
      element = *made;
    }
    const std::pair<const wchar_t*, const CUnicodeString*> attrs[] = {
        {L"PartID", &wanted.m_strPartID}, {L"Name", &wanted.m_strName},
        {L"Version", &wanted.m_strVersion}, {L"Author", &wanted.m_strAuthor},
        {L"Company", &wanted.m_strCompany}};
    for (const auto& a : attrs)
      if (element.SetAttribute(a.first, Or(a.second->GetBuffer())) != 0) return DKR_OUTOFMEMORY;
    CXMLDOMNode data;
    if (element.GetElementChildByName(L"Data", &data, 1) != 0) {
      std::unique_ptr<CXMLDOMNode> made(element.AppendNewElementChild(L"Data"));
      if (!made) return DKR_OUTOFMEMORY;
      data = *made;
    }
    CUnicodeString relative = location;
    // The document part names its data relative to the base folder. With the base "Doc/", the
    // location "Doc/a.dat" is written as "a.dat"; a location that does not start with the base
    // stays whole.
    if (!m_pDocument->m_strBaseLoc.IsEmpty() && relative.Find(m_pDocument->m_strBaseLoc.GetBuffer()) == 0)
      relative.Delete(0, m_pDocument->m_strBaseLoc.Length());
    if (data.SetText(relative, true) != 0) return DKR_OUTOFMEMORY;
  }

  // 2. The data, with the old bytes kept to put back if the document part cannot be stored.
  unsigned char* old = nullptr;
  long long oldLength = 0;
  const bool hadData = context->ExtractFileToMemory(location, old, oldLength, false) == 0;
  std::unique_ptr<unsigned char[]> holdOld(old);
  const int zlib = DK_DECORATION_ZLIB;
  // A file path takes precedence over the bytes in memory. DKSiteCode also receives the result of
  // a success here, so it has to pass 0 through as 0.
  long rc = (record.dataFilePath && *record.dataFilePath)
                ? DKSiteCode(context->ReplaceFile(location, CUnicodeString(record.dataFilePath), zlib),
                       XPLR_TK_DATAFILE)
                : DKSiteCode(context->ReplaceFile(location, record.data.data, record.data.length, zlib),
                       XPLR_TK_DATAMEMORY);
  if (rc != 0) return rc;

  // 3. The document part.
  if (dom) {
    // Stored after the data, so that the part it names is already in the package.
    rc = context->ReplaceFile(m_pDocument->m_strDocLoc, dom.get(), DK_DECORATION_ZLIB);
    if (rc != 0) {
      // Undoes step 2: the former bytes go back, or the file just written is deleted. The caller
      // gets the error of the document part, whatever comes of the undoing.
      if (hadData && oldLength > 0) context->ReplaceFile(location, old, oldLength, zlib);
      else if (IEosContainer* dest = context->DestContainer()) dest->DeleteFile(location.GetBuffer());
      return DKSiteCode(rc, XPLR_TK_STOREDOC);
    }
  }

  // 4. The records.
  {
    CDKRWLock lock(m_pDocument->LockHandle(), DK_RWLOCK_WRITE);
    if (!part) {
      if (!m_pDocument->m_pExtension) {
        m_pDocument->m_pExtension.reset(new (std::nothrow) XPL_EXTENSION());
        if (!m_pDocument->m_pExtension) return DKR_OUTOFMEMORY;
        m_pDocument->m_pExtension->SetParserContext(context);
      }
      std::unique_ptr<CXPLExtensionPart> made(new (std::nothrow) CXPLExtensionPart());
      if (!made) return DKR_OUTOFMEMORY;
      made->m_data = location.GetBuffer();
      made->SetParent(m_pDocument->m_pExtension.get());
      // The plain pointer is taken before the move, because the assignments below still need the
      // part once the vector owns it.
      part = made.get();
      try {
        m_pDocument->m_pExtension->m_pParts.push_back(std::move(made));
      } catch (const std::bad_alloc&) {
        return DKR_OUTOFMEMORY;
      }
    }
    // New and existing parts meet here, so both take their values from wanted.
    part->m_strPartID = wanted.m_strPartID;
    part->m_strName = wanted.m_strName;
    part->m_strVersion = wanted.m_strVersion;
    part->m_strAuthor = wanted.m_strAuthor;
    part->m_strCompany = wanted.m_strCompany;
  }
  m_bChanged = true;
  return 0;
}

// Takes the part's element out of the document part, stores that, and only then drops the record,
// so a failed store leaves the record in place. The part's data file is not deleted here.
long CXPLDocumentToolkit::RemoveExtensionPartByID(const wchar_t* id) {
  if (!m_pDocument || !id) return DKR_INVALIDARG;
  CXPLExtensionPart* part = m_pDocument->GetExtensionPartByID(CUnicodeString(id));
  if (!part) return DKR_INVALIDARG;
  CXPLParserContext* context = m_pDocument->GetParserContext();
  std::unique_ptr<CXMLDOMDocument> dom;
  long rc = ReadPart(m_pDocument->m_strDocLoc, XPLR_TK_REMOVE_READ, XPLR_TK_REMOVE_OPEN, dom);
  if (rc != 0) return rc;
  CXMLDOMNode root, extension, element;
  if (dom->GetRootElement(&root) != 0) return XPLR_TK_REMOVE_ROOT;
  if (root.GetElementChildByName(L"Extension", &extension, 1) != 0) return XPLR_TK_REMOVE_EXT;
  if (!FindExtPart(extension, part->m_strPartID, element)) return XPLR_TK_REMOVE_PART;
  if (extension.DeleteChild(&element) != 0) return XPLR_TK_REMOVE_DELETE;
  rc = context->ReplaceFile(m_pDocument->m_strDocLoc, dom.get(), DK_DECORATION_ZLIB);
  if (rc != 0) return DKSiteCode(rc, XPLR_TK_REMOVE_STORE);
  {
    CDKRWLock lock(m_pDocument->LockHandle(), DK_RWLOCK_WRITE);
    auto& parts = m_pDocument->m_pExtension->m_pParts;
    for (size_t i = 0; i < parts.size(); ++i) {
      // Compared by address, as the lookup above returned this very object. After the erase, part
      // dangles and must not be used.
      if (parts[i].get() == part) {
        parts.erase(parts.begin() + static_cast<long>(i));  // frees the part
        break;
      }
    }
  }
  m_bChanged = true;
  return 0;
}

// Finds a form by name without storing anything. On success exactly one result is set: form,
// borrowed from m_forms, or fresh, which the caller owns and passes to Adopt once its change has
// worked. initCode marks failures in preparing the form's data.
long CXPLDocumentToolkit::FindForm(const CUnicodeString& name, Form*& form,
                                   std::unique_ptr<Form>& fresh, long initCode) {
  form = nullptr;
  fresh.reset();
  CXPLParserContext* context = m_pDocument->GetParserContext();
  if (!context) return DKR_INVALIDARG;
  if (context->Subset() == 1) return XPLR_TK_ARCHIVAL;
  if (name.IsEmpty()) return DKR_INVALIDARG;
  // The forms object never enters such a form; here it would name a data part outside the
  // document folder.
  if (!XPLIsSafeFormName(name)) return XPLR_FORM_BADNAME;
  // Forms already adopted come first: their data may hold changes that Save has not written, and
  // reading the package again would lose them.
  if (m_forms) {
    for (auto& f : *m_forms) {
      if (f->name == name) {
        form = f.get();
        return 0;
      }
    }
  }
  if (m_pDocument->m_strFormsLoc.IsEmpty()) return DKR_INVALIDARG;
  std::unique_ptr<CXMLDOMDocument> forms;
  long rc = ReadPart(m_pDocument->m_strFormsLoc, XPLR_TK_FORMS_READ, XPLR_TK_FORMS_OPEN, forms);
  if (rc != 0) return rc;
  CXMLDOMNode root, node;
  if (forms->GetRootElement(&root) != 0) return XPLR_TK_FORMS_OPEN;
  // The form's position counted from 1, so 0 can stand for not found. The break also keeps node on
  // the matching element for the lookups below.
  int index = 0;
  for (int i = 1; root.GetElementChildByName(L"Form", &node, i) == 0; ++i) {
    CUnicodeString value;
    if (node.GetAttributeByName(L"Name", value) == 0 && value == name) {
      index = i;
      break;
    }
  }
  if (index == 0) return DKR_INVALIDARG;
  auto made = std::make_unique<Form>();
  made->name = name;
  CXMLDOMNode dataNode;
  CUnicodeString loc;
  if (node.GetElementChildByName(L"FormData", &dataNode, 1) == 0) dataNode.GetText(loc, true);
  if (!loc.IsEmpty()) {
    if (!RelToAbsLoc(loc, m_pDocument->m_strBaseLoc)) return DKSiteCode(1, initCode);
    made->dataLoc = loc;
    IEosContainer* source = context->SourceContainer();
    // A location that is named but has no file in the source is no error; the form then starts
    // with the empty document made below.
    if (source && source->GetPathStatus(loc.GetBuffer()) != 0) {
      // Stored data that does not read stays as it is: a value set over empty data would
      // replace it at the next save.
      rc = ReadPart(loc, initCode, initCode, made->data);
      if (rc != 0) return rc;
    }
  } else {
    // A new data part: the Forms part will name it, stored once the change is made.
    rc = XPLMakeFormDataLoc(context->RoadMap(), name, *forms, index, m_pDocument->m_strBaseLoc,
                            made->dataLoc);
    if (rc != 0) return rc == DKR_INVALIDARG ? initCode : DKSiteCode(rc, initCode);
    made->formsPatch = std::move(forms);
  }
  // Callers dereference data without a test, so a form must not leave here without a document.
  if (!made->data) made->data.reset(new (std::nothrow) CXMLDOMDocument());
  if (!made->data) return DKR_OUTOFMEMORY;
  fresh = std::move(made);
  return 0;
}

// Moves a form that FindForm prepared into m_forms; for one already there, fresh is null and
// nothing happens. If the Forms part cannot be stored, the form is not added and the caller's
// change is dropped with it.
long CXPLDocumentToolkit::Adopt(std::unique_ptr<Form>& fresh, long initCode) {
  if (!fresh) return 0;
  CXPLParserContext* context = m_pDocument->GetParserContext();
  if (!m_forms) m_forms.reset(new (std::nothrow) std::vector<std::unique_ptr<Form>>());
  if (!m_forms) return DKR_OUTOFMEMORY;
  if (fresh->formsPatch) {
    long rc = context->ReplaceFile(m_pDocument->m_strFormsLoc, fresh->formsPatch.get(),
                                   DK_DECORATION_ZLIB);
    if (rc != 0) return DKSiteCode(rc, initCode);
    // Stored now, so the patch is no longer needed; Save writes only the form's data.
    fresh->formsPatch.reset();
  }
  m_forms->push_back(std::move(fresh));
  return 0;
}

// Sets one value in a form's data, addressed as form name, colon, XPath. The value stays in memory
// until Save, though a form that had no data location gets its entry in the Forms part stored
// right away.
long CXPLDocumentToolkit::SetBindingValue(const wchar_t* bindingPath, const wchar_t* value) {
  if (!m_pDocument) return DKR_INVALIDARG;
  CXPLParserContext* context = m_pDocument->GetParserContext();
  if (context && context->Subset() == 1) return XPLR_TK_ARCHIVAL;
  if (m_pDocument->m_strFormsLoc.IsEmpty()) return XPLR_TK_NOFORMS;
  const CUnicodeString path(bindingPath);
  const int colon = path.Find(L":");
  // Refuses a path with no colon, with no name before it or with nothing after it. "order:/a/b"
  // has its colon at 5 and splits into "order" and "/a/b".
  if (colon <= 0 || colon + 1 >= static_cast<int>(path.Length())) return DKR_INVALIDARG;
  CUnicodeString name = path, xpath = path;
  name.Delete(colon, path.Length() - colon);
  xpath.Delete(0, colon + 1);
  Form* form = nullptr;
  std::unique_ptr<Form> fresh;
  long rc = FindForm(name, form, fresh, XPLR_TK_BINDING_INIT);
  if (rc != 0) return rc;
  // Stays valid across Adopt, which moves the ownership of the form but not the object itself.
  Form* target = form ? form : fresh.get();
  // Set on a copy: a path that fails halfway keeps the elements it made.
  std::unique_ptr<CXMLDOMDocument> copy = CopyOf(*target->data);
  if (!copy) return DKR_OUTOFMEMORY;
  if (copy->SetTextOfXPath(xpath, CUnicodeString(Or(value))) != 0) return XPLR_TK_BINDING_SET;
  // Adopted only after the value could be set, so a bad XPath leaves neither a new form nor a
  // changed Forms part behind.
  rc = Adopt(fresh, XPLR_TK_BINDING_INIT);
  if (rc != 0) return rc;
  target->data = std::move(copy);
  target->modified = true;
  m_bChanged = true;
  return 0;
}

// Replaces the whole data of a form with the given XML, where SetBindingValue changes a single
// value.
long CXPLDocumentToolkit::SetFormData(const wchar_t* formName, unsigned char* data, long length) {
  if (!m_pDocument) return DKR_INVALIDARG;
  CXPLParserContext* context = m_pDocument->GetParserContext();
  if (context && context->Subset() == 1) return XPLR_TK_ARCHIVAL;
  if (m_pDocument->m_strFormsLoc.IsEmpty()) return XPLR_TK_NOFORMS_DATA;
  if (!data || length <= 0) return DKR_INVALIDARG;
  Form* form = nullptr;
  std::unique_ptr<Form> fresh;
  long rc = FindForm(CUnicodeString(formName), form, fresh, XPLR_TK_FORMDATA_INIT);
  if (rc != 0) return rc;
  // Parsed before Adopt, so bytes that are not valid XML change neither the package nor the form's
  // present data.
  std::unique_ptr<CXMLDOMDocument> parsed(CEosXMLParser::OpenXMLForDocument(data, length));
  if (!parsed) return XPLR_TK_FORMDATA_SET;
  Form* target = form ? form : fresh.get();
  rc = Adopt(fresh, XPLR_TK_FORMDATA_INIT);
  if (rc != 0) return rc;
  target->data = std::move(parsed);
  target->modified = true;
  m_bChanged = true;
  return 0;
}

// Saves the signature list if it has changed. A missing document, context or list counts as
// nothing to do and gives 0.
long XPLSaveSignatureList(CXPLDocument* document) {
  CXPLParserContext* context = document ? document->GetParserContext() : nullptr;
  CXPLSignatures* signatures =
      context ? static_cast<CXPLSignatures*>(context->SignatureList()) : nullptr;
  if (!signatures || !signatures->IsChanged()) return 0;
  return signatures->Save(context);
}

// Writes the modified forms and the changed signatures into the package, then has the destination
// container save itself. The container comes last so that it includes both. With no change
// recorded it returns 0 without touching the package.
long CXPLDocumentToolkit::Save(bool incremental, bool merge) {
  if (!m_pDocument) return 0;
  CXPLParserContext* context = m_pDocument->GetParserContext();
  CXPLSignatures* signatures =
      context ? static_cast<CXPLSignatures*>(context->SignatureList()) : nullptr;
  const bool signed_ = signatures && signatures->IsChanged();
  if (!m_bChanged && !signed_) return 0;
  // While the structure's reading thread holds a stream of the package, a rewrite in place
  // reads stale bytes until it closes; that thread may want the document lock, so it ends
  // before the lock is taken.
  m_pDocument->FinishStructureParse();
  CDKRWLock lock(m_pDocument->LockHandle(), DK_RWLOCK_WRITE);
  if (!context) return XPLR_TK_SAVE;
  if (m_forms) {
    for (auto& form : *m_forms) {
      if (!form->modified) continue;
      long rc = context->ReplaceFile(form->dataLoc, form->data.get(), DK_DECORATION_ZLIB);
      if (rc != 0) return DKSiteCode(rc, XPLR_TK_SAVEFORM);
      // Cleared form by form, so after a failure the next Save writes only those not yet replaced.
      form->modified = false;
    }
  }
  if (signed_) {
    long rc = XPLSaveSignatureList(m_pDocument);
    if (rc != 0) return DKSiteCode(rc, XPLR_TK_SAVESIGNS);
  }
  IEosContainer* dest = context->DestContainer();
  if (!dest) return XPLR_TK_SAVE;
  return DKSiteCode(dest->Save(incremental, merge), XPLR_TK_SAVE);
}
