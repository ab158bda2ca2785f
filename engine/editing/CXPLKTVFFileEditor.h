// The editors of a KTVF file and its main entry: CXPLKTVFFileEditor (editor id 104) turns an
// empty file object into a new package, inserts empty documents, records document
// revisions, rewrites the main entry and saves the whole file under a new path;
// CXPLMainEntryEditor, CXPLDocBodyEditor and CXPLRevisionTrackEditor write "/__main.xml".
//
// Versions 1.0 to 1.3 and subsets 16, 1, 2, 4 and 8 are written as the readers know them;
// gates that ask for 1.2 take 1.3 too (they compare with >=).
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/editing/IDKCBFileSave.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

class CXPLDocBody;
class CXPLKTVFFile;
class CXPLMainEntry;
class CXPLRevisionTrack;
class IEosContainer;
class IEosStream;
class IEosXMLSAXWriter;
class IXEKDoc;

/// "1.0" .. "1.3" for 0x100 .. 0x103, null for any other version.
const wchar_t* XPLVersionText(KTVF_VERSION version);
/// The "SubsetType" text, or null when the version cannot carry the subset.
const wchar_t* XPLSubsetText(KTVF_SUBSET subset, KTVF_VERSION version);

class IXEKKTVFFileEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKKTVFFileEditor() = default;
  virtual long SaveAs(const wchar_t* path, KTVF_VERSION version, KTVF_SUBSET subset) = 0;
  virtual long SaveAs(const wchar_t* path, KTVF_VERSION version, KTVF_SUBSET subset,
                      IDKCBFileSave* callback) = 0;
  virtual long SaveDocInfo() = 0;
  virtual long SaveDocInfo(bool incremental, bool second) = 0;
  virtual long InsertDoc(unsigned index, IXEKDoc*& doc) = 0;
};

class CXPLKTVFFileEditor : public CXPLEditorObject, public IXEKKTVFFileEditor {
 public:
  explicit CXPLKTVFFileEditor(CXPLObject* file) : CXPLEditorObject(file) {}

  /// 104 this editor's interface; the rest the file's.
  void* QueryInterface(XEK_IID id) override;

  /// A file without a package gets one (version 1.2, subset 16) and an empty main entry; a
  /// file that has a main entry keeps its package as it is.
  long InitKTVFFile();
  /// A new empty document at index (0 .. count). The index is checked before anything is
  /// made; a failure leaves no body, document or location behind.
  long InsertDoc(unsigned index, IXEKDoc*& doc) override;
  /// A new revision of document index, in the package revision the next save makes.
  long AddDocumentRevision(int index);
  /// The main entry into the file's container when it changed (first step of every save).
  long FlushMainEntry();
  long SaveDocInfo() override { return SaveDocInfo(false, false); }
  /// The main entry, then the container's Save with the two flags.
  long SaveDocInfo(bool incremental, bool second) override;
  long SaveAs(const wchar_t* path, KTVF_VERSION version, KTVF_SUBSET subset) override {
    return SaveAs(path, version, subset, nullptr);
  }
  /// A full copy of the file at path in the given format: every part rewritten into a new
  /// package made in a private folder and renamed into place. Refuses the open package
  /// itself. The source keeps every pending change.
  long SaveAs(const wchar_t* path, KTVF_VERSION version, KTVF_SUBSET subset,
              IDKCBFileSave* callback) override;

 private:
  CXPLKTVFFile* File() const;
};

/// The main entry part: a part of its own (created, changed and dependency flags).
class CXPLMainEntryEditor : public CXPLPartEditorObject {
 public:
  explicit CXPLMainEntryEditor(CXPLObject* entry) : CXPLPartEditorObject(entry) {}

  /// A new body for location at index (the list is made when missing), with a document
  /// information record and a new document id.
  long InsertEmptyDocbody(unsigned index, const CUnicodeString& location);
  /// Appends {sequence, largest revision + 1} to body index's track (made when missing).
  long AddDocumentRevision(int index, int sequence);
  /// forced (save as): written in the given format whatever the flags, which it leaves;
  /// otherwise only when changed, in the entry's own format, then the flags clear.
  long FlushData(IEosContainer* container, bool forced, KTVF_VERSION version, KTVF_SUBSET subset);
  long SaveToXML(IEosStream* stream, KTVF_VERSION version, KTVF_SUBSET subset, bool forced);

 private:
  CXPLMainEntry* Entry() const;
};

class CXPLDocBodyEditor : public CXPLEditorObject {
 public:
  explicit CXPLDocBodyEditor(CXPLObject* body) : CXPLEditorObject(body) {}
  /// The root location, and a document information record with a new id when it has none.
  long InitEmptyDocBody(const CUnicodeString& location);
  /// The children of "DocBody": "DocInfo" (freshID: a new id in the copy) and "DocRoot".
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version, bool freshID);

 private:
  CXPLDocBody* Body() const;
};

class CXPLRevisionTrackEditor : public CXPLEditorObject {
 public:
  explicit CXPLRevisionTrackEditor(CXPLObject* track) : CXPLEditorObject(track) {}
  /// One "DocRevision" per revision (the caller writes "RevisionTrack" around them).
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
};
