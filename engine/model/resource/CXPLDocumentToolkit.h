// CXPLDocumentToolkit: direct changes to an open document without the editors: store,
// replace or remove an extension part with its data, set form data, and save the package.
// Each change writes into the package at once; the document part or the Forms part is
// patched as a DOM and stored again.
//
// Order of every change: the new XML is prepared first, then the data is written, then the
// XML is stored, and only then the document's records change; a failure at any step leaves
// the package and the records as they were. Elements are found by "PartID" (and forms by
// name), never by position, so a part the parser dropped cannot shift the one changed.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
#include <vector>

class CXMLDOMDocument;
class CXPLDocument;
class CXPLExtensionPart;
struct __DK_EXTENSION_PART;

/// Writes the signatures added to the document's list since the last save (their parts and
/// the list naming them) into the destination container: 0 when none was added. Every save
/// of a document writes them through this one routine.
long XPLSaveSignatureList(CXPLDocument* document);

class IXEKDocumentToolkit {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDocumentToolkit() = default;
  virtual long Save(bool incremental) = 0;
  virtual long Save(bool incremental, bool merge) = 0;
  virtual long SetExtensionPartByID(const __DK_EXTENSION_PART& part) = 0;
  virtual long RemoveExtensionPartByID(const wchar_t* id) = 0;
  virtual long SetBindingValue(const wchar_t* bindingPath, const wchar_t* value) = 0;
  virtual long SetFormData(const wchar_t* formName, unsigned char* data, long length) = 0;
};

class CXPLDocumentToolkit final : public IXEKDocumentToolkit {
 public:
  explicit CXPLDocumentToolkit(CXPLDocument* document);
  ~CXPLDocumentToolkit() override;

  void* QueryInterface(XEK_IID id) override;
  long Save(bool incremental) override { return Save(incremental, false); }
  /// Writes changed form data and the signatures added since the last save, then saves the
  /// package; 0 at once when nothing changed.
  long Save(bool incremental, bool merge) override;
  long SetExtensionPartByID(const __DK_EXTENSION_PART& part) override;
  /// The removed part is freed; its data file stays in the package.
  long RemoveExtensionPartByID(const wchar_t* id) override;
  /// "FormName:xpath" into that form's data. An archival (KTVF_A) document refuses form
  /// data before anything else (XPLR_TK_ARCHIVAL).
  long SetBindingValue(const wchar_t* bindingPath, const wchar_t* value) override;
  long SetFormData(const wchar_t* formName, unsigned char* data, long length) override;
  bool Changed() const { return m_bChanged; }

 private:
  struct Form;
  long ReadPart(const CUnicodeString& location, long readCode, long openCode,
                std::unique_ptr<CXMLDOMDocument>& dom);
  /// The form of that name: one touched before (form), or a new record (fresh) with its
  /// stored data read, or empty data and, when the form names no data part yet, a new data
  /// location and the Forms part patched to name it, stored only by Adopt. A data part that
  /// is there but does not read is an error, never replaced by empty data.
  long FindForm(const CUnicodeString& name, Form*& form, std::unique_ptr<Form>& fresh,
                long initCode);
  /// After its change succeeded: stores a fresh form's patched Forms part and keeps the form.
  long Adopt(std::unique_ptr<Form>& fresh, long initCode);

  CXPLDocument* m_pDocument;  // borrowed; the document owns the toolkit
  bool m_bChanged = false;
  std::unique_ptr<std::vector<std::unique_ptr<Form>>> m_forms;  // forms touched so far
};
