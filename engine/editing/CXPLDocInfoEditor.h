// Editors of a document's information record (in the main entry) and of its creator and
// modifier records: texts, custom items, a fresh document id, the cover image, and the
// record's XML when the main entry is written.
//
// The cover is stored the moment it is set and deleted the moment it is replaced or removed.
// Its location comes from the package, so only the cover's own entry is ever deleted:
// "/DocInfo" + the document id + "Cover", numbered or not, with an extension or not
// (XPLIsOwnCoverLoc); any other location is forgotten, never deleted.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/storage/IEosContainer.h"

class IEosXMLSAXWriter;

// Result codes of the document information editors (module 2041).
enum : long {
  XPLR_DIE_CREATOR_CREATOR = 20410041,
  XPLR_DIE_CREATOR_DATE = 20410042,
  XPLR_DIE_CREATOR_VERSION = 20410043,
  XPLR_DIE_CREATOR_ID = 20410045,
  XPLR_DIE_MODIFIER_MODIFIER = 20410061,
  XPLR_DIE_MODIFIER_DATE = 20410062,
  XPLR_DIE_MODIFIER_VERSION = 20410063,
  XPLR_DIE_MODIFIER_ID = 20410065,
  XPLR_DIE_COVER_BADDATA = 20410181,  // no context, no bytes or a size below 1
  XPLR_DIE_COVER_NOLOC = 20410188,    // no free cover location
  XPLR_DIE_COVER_STORE = 20410190,
  XPLR_DIE_WRITE_FRESHID = 20410258,
  XPLR_DIE_WRITE_DOCID = 20410260,
  XPLR_DIE_WRITE_TITLE = 20410264,
  XPLR_DIE_WRITE_AUTHOR = 20410266,
  XPLR_DIE_WRITE_SUBJECT = 20410268,
  XPLR_DIE_WRITE_KEYWORDS = 20410270,
  XPLR_DIE_WRITE_CREATOR_START = 20410275,
  XPLR_DIE_WRITE_CREATOR = 20410276,
  XPLR_DIE_WRITE_CREATOR_END = 20410277,
  XPLR_DIE_WRITE_MODDATE = 20410281,
  XPLR_DIE_WRITE_MODIFIER_START = 20410286,
  XPLR_DIE_WRITE_MODIFIER = 20410287,
  XPLR_DIE_WRITE_MODIFIER_END = 20410288,
  XPLR_DIE_WRITE_DOCTYPE = 20410292,
  XPLR_DIE_WRITE_COVER = 20410297,
  XPLR_DIE_WRITE_CUSTOM_START = 20410307,
  XPLR_DIE_WRITE_CUSTOM_NAME = 20410308,
  XPLR_DIE_WRITE_CUSTOM_VALUE = 20410309,
  XPLR_DIE_WRITE_CUSTOM_END = 20410310,
  XPLR_DIE_WRITE_METADATA = 20410317,
  XPLR_DIE_FLUSH_COVER_READ = 20410330,     // save as: the cover does not read
  XPLR_DIE_FLUSH_COVER_STORE = 20410331,    // save as: the cover could not be copied
  XPLR_DIE_FLUSH_METADATA_READ = 20410335,
  XPLR_DIE_FLUSH_METADATA_STORE = 20410336,
  XPLR_DIE_RANDOM = 20410340,               // the system gave no random bytes for an id
};

/// A new document id: 16 random bytes from getrandom as 32 upper-case hexadecimal digits.
/// XPLR_DIE_RANDOM (id untouched) when the system has none to give.
long XPLGenerateDocID(CUnicodeString& id);
/// Whether location is the cover entry of the document with this id, which alone may be
/// deleted: "/DocInfo" + id + "Cover", then an optional "(n)" and ".ext", nothing else.
bool XPLIsOwnCoverLoc(const CUnicodeString& location, const CUnicodeString& docID);

/// What applications change the record through (editor id 113).
class IXEKDocInfoEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDocInfoEditor() = default;
  virtual long RegenerateDocID() = 0;
  virtual long SetTitle(const wchar_t* text) = 0;
  virtual long SetAuthor(const wchar_t* text) = 0;
  virtual long SetSubject(const wchar_t* text) = 0;
  virtual long SetKeywords(const wchar_t* text) = 0;
  virtual long SetCreatorInfo(const __XEK_DOCCREATORINFO& info) = 0;
  virtual long RemoveCreatorInfo() = 0;
  virtual long SetModDate(const wchar_t* text) = 0;
  virtual long SetModifierInfo(const __XEK_DOCMODIFIERINFO& info) = 0;
  virtual long RemoveModifierInfo() = 0;
  virtual long SetDocType(const wchar_t* text) = 0;
  virtual long SetCoverData(const __DKFILEINFO& data) = 0;
  virtual long RemoveCoverData() = 0;
  virtual long SetCustomInfoByIndex(unsigned index, const __XEK_DOCCUSTOMINFO& item) = 0;
  virtual long AddCustomInfo(const __XEK_DOCCUSTOMINFO& item) = 0;
  virtual long RemoveCustomInfoByIndex(unsigned index) = 0;
};

class CXPLDocInfoEditor : public CXPLEditorObject, public IXEKDocInfoEditor {
 public:
  explicit CXPLDocInfoEditor(CXPLObject* info) : CXPLEditorObject(info) {}

  /// 113 this editor's interface; 33 the record's read interface; the rest to the record.
  void* QueryInterface(XEK_IID id) override;
  // Each change ends with OnChange (the main entry is rewritten at the next save) and 0.
  long SetTitle(const wchar_t* text) override;
  long SetAuthor(const wchar_t* text) override;
  long SetSubject(const wchar_t* text) override;
  long SetKeywords(const wchar_t* text) override;
  /// DKR_OUTOFMEMORY when the record cannot be made or has no editor.
  long SetCreatorInfo(const __XEK_DOCCREATORINFO& info) override;
  long RemoveCreatorInfo() override;
  long SetModifierInfo(const __XEK_DOCMODIFIERINFO& info) override;
  long RemoveModifierInfo() override;
  long SetModDate(const wchar_t* text) override;
  long SetDocType(const wchar_t* text) override;
  long RegenerateDocID() override;
  /// Stores the image at once at a new cover location ("." + the record name's extension),
  /// then deletes the old cover if it is the document's own. XPLR_DIE_COVER_BADDATA for
  /// unusable data (the old cover kept); DKR_INVALIDARG for a document id or extension that
  /// could not stay one plain name.
  long SetCoverData(const __DKFILEINFO& data) override;
  long RemoveCoverData() override;
  /// DKR_INVALIDARG past the last item.
  long SetCustomInfoByIndex(unsigned index, const __XEK_DOCCUSTOMINFO& item) override;
  long AddCustomInfo(const __XEK_DOCCUSTOMINFO& item) override;
  long RemoveCustomInfoByIndex(unsigned index) override;

  /// The content of the "DocInfo" element the caller opened. freshID writes a new id (not
  /// kept in the record). Clears the id-regenerated flag.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version, bool freshID);
  /// Save as: copies the cover and the metadata file from source to dest under their
  /// locations. 0 when either container is missing; a failed copy answers its code (the
  /// metadata is not copied after a failed cover).
  long FlushData(IEosContainer* source, IEosContainer* dest, KTVF_VERSION version,
                 KTVF_SUBSET subset);
  bool IsDocIDRegenerated() const { return m_bDocIDRegenerated; }

 private:
  CXPLDocInfo* Info() const;
  long SetText(CUnicodeString& field, const wchar_t* text);
  /// Deletes the cover entry when it is the document's own and a destination exists.
  void DeleteOwnCover();

  bool m_bDocIDRegenerated = false;
};

class CXPLDocCreatorInfoEditor : public CXPLEditorObject {
 public:
  explicit CXPLDocCreatorInfoEditor(CXPLObject* info) : CXPLEditorObject(info) {}
  /// "Creator", "CreationDate", "Version" always, "CreatorID" when set.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
};

class CXPLDocModifierInfoEditor : public CXPLEditorObject {
 public:
  explicit CXPLDocModifierInfoEditor(CXPLObject* info) : CXPLEditorObject(info) {}
  /// "Modifier", "ModDate", "Version" always, "ModifierID" when set.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
};
