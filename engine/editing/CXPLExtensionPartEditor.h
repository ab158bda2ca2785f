// CXPLExtensionPartEditor: one extension part of a document (application data such as the
// reader kit's "ReadingData") takes a caller's description and writes its "ExtPart" element;
// its data goes through the editor of its file reference. Beside it, the document's
// extension-part operations, which the document editor answers with.
//
// Every id passes XPLIsPlainID before any location is made from it: it becomes part of the
// data file's name ("Extension/" + id + ".dat").
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/storage/IEosContainer.h"

class CXPLDocument;
class CXPLExtensionPart;
class IEosXMLSAXWriter;
struct __DK_EXTENSION_PART;

// Result codes of the extension part editor and the document's extension-part operations
// (module 2043).
enum : long {
  XPLR_EXT_COPYFILE = 20430087,     // the local data file was not taken
  XPLR_EXT_COPYMEMORY = 20430089,   // the data bytes were not taken
  XPLR_EXT_WRITE_PARTID = 20430101,
  XPLR_EXT_WRITE_NAME = 20430102,
  XPLR_EXT_WRITE_VERSION = 20430103,
  XPLR_EXT_WRITE_AUTHOR = 20430104,
  XPLR_EXT_WRITE_COMPANY = 20430105,
  XPLR_EXT_WRITE_DATA = 20430109,
  XPLR_EXT_SETPART = 20431787,      // the part did not take the description
};

class CXPLExtensionPartEditor : public CXPLEditorObject {
 public:
  explicit CXPLExtensionPartEditor(CXPLObject* part) : CXPLEditorObject(part) {}

  /// Takes the five texts and the data (the local file when a path is given, else the
  /// bytes). Texts that differ from the part's send the document editor OnChange, so the
  /// document root that lists them is rewritten. DKR_OUTOFMEMORY without a file editor.
  long Copy(const __DK_EXTENSION_PART& record);
  /// The content of the "ExtPart" element the caller opened: five attributes, always, then
  /// "Data" with the location relative to the writer's base. DKR_INVALIDARG without a writer.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLExtensionPart* Part() const;
};

/// The part with that id (without case), or a new one with a fresh data location, appended
/// and announced to the document editor; null when no location can be made. The caller
/// has checked the id.
CXPLExtensionPart* XPLGetOrCreateExtPart(CXPLDocument* document, const CUnicodeString& id);
/// Under the document's write lock: finds or makes the part and copies the record into it.
/// DKR_INVALIDARG for a missing or not plain id (nothing made), DKR_OUTOFMEMORY without a
/// part or editor.
long XPLSetExtensionPartByID(CXPLDocument* document, const __DK_EXTENSION_PART& record);
/// Frees the part (its data file stays in the package) and announces the change.
/// XPLR_ED_NOSUCHITEM past the last.
long XPLRemoveExtensionPartByIndex(CXPLDocument* document, unsigned index);
/// DKR_INVALIDARG for a missing or empty id; XPLR_ED_NOSUCHITEM when no part has it.
long XPLRemoveExtensionPartByID(CXPLDocument* document, const wchar_t* id);
