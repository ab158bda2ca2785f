// CXPLDocumentEditor: the editor of one document (editor id 112): its root part writer, the
// preparation of a new empty document, the save pipeline that writes every changed part into
// the package and commits it, and the extension part operations.
//
// The document is a part of its own: the editor keeps the created / changed / dependency
// flags (CXPLPartEditorObject). Only the document's own changed flag rewrites the root part;
// a changed page below it marks the dependency flag and is written by its own editor.
//
// Save state: a save opens a save batch for the document's context, so parts written during
// the save keep their flags until the package commits; a cancelled or failed save leaves
// every part reported unsaved. A save as (the file editor) writes a full copy and changes
// nothing of the source.
#pragma once
#include "engine/editing/IDKCBFileSave.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

class CXPLDocument;
class CXPLFontDownloader;
class IEosStream;
struct __DK_EXTENSION_PART;

/// A part that the save pipeline rewrites through its editor (resources, template pages,
/// forms, pages, the structure root): the editors of later parts implement it; an editor
/// without it is skipped.
class IXPLPartFlush {
 public:
  virtual ~IXPLPartFlush() = default;
  virtual long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts) = 0;
};

class IXEKDocumentEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDocumentEditor() = default;
  virtual long Save(bool incremental) = 0;
  virtual long Save(bool incremental, IDKCBFileSave* callback) = 0;
  virtual long Save(bool incremental, bool second, IDKCBFileSave* callback) = 0;
  virtual long SetExtensionPartByID(const __DK_EXTENSION_PART& part) = 0;
  virtual long RemoveExtensionPartByIndex(unsigned index) = 0;
  virtual long RemoveExtensionPartByID(const wchar_t* id) = 0;
};

class CXPLDocumentEditor : public CXPLPartEditorObject, public IXEKDocumentEditor {
 public:
  explicit CXPLDocumentEditor(CXPLObject* document) : CXPLPartEditorObject(document) {}

  /// 112 this editor's interface, the document's read id its IXEKDoc, the rest the document's.
  void* QueryInterface(XEK_IID id) override;

  // Save (CXPLDocumentSave.cpp). The flags go to the container's Save unchanged.
  long Save(bool incremental) override { return Save(incremental, false, nullptr); }
  long Save(bool incremental, IDKCBFileSave* callback) override {
    return Save(incremental, false, callback);
  }
  long Save(bool incremental, bool second, IDKCBFileSave* callback) override {
    return DoFlushData(incremental, second, callback);
  }
  /// The main entry first (its failure fails the save), then FlushData with the commit.
  long DoFlushData(bool incremental, bool second, IDKCBFileSave* callback);
  /// Every changed part of the document into the destination container (the save-as target
  /// when the context has one), then the root part, then (commit) the container's Save.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, bool incremental, bool second,
                 bool commit, IDKCBFileSave* callback);
  long FlushExtensionPartData();
  /// The root part into the destination container: binary XML, deflate in subset 1.
  long FlushDocumentRootNode(KTVF_SUBSET subset, KTVF_VERSION version);
  /// Forgets the road map's handed-out names and frees the pages removed since the last save.
  long ClearCacheData();

  // The root part and new documents (CXPLDocumentRootWriter.cpp).
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);
  long InitEmptyDoc();
  /// Whether unit ids were handed out since the document was read (its root must then be
  /// written for its "MaxUnitID").
  bool HasAssignedUnitID() const;

  // Extension parts (CXPLExtensionPartEditor.cpp does the work).
  long SetExtensionPartByID(const __DK_EXTENSION_PART& part) override;
  long RemoveExtensionPartByIndex(unsigned index) override;
  long RemoveExtensionPartByID(const wchar_t* id) override;

 private:
  CXPLDocument* Document() const;
  // Temporary graphic-reference ids already counted into the maximum unit id.
  long m_nFoldedTempIDs = 0;
};
