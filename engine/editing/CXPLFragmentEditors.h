// The editors of a paragraph's lower levels: CXPLFragmentEditor (a fragment's page and its
// pieces, markers and ruby groups), CXPLPieceEditor (a piece's attributes and the page objects
// it names, by block id or by reference-object list, never both), CXPLRubyGroupEditor and
// CXPLMarkerEditor. Each writes the inside of its element of the structure part, copies itself
// for a paragraph clone and renumbers its ids when pages move between documents.
//
// Ownership: a fragment owns its components. A component an add operation makes is destroyed
// again when its insertion fails; RemoveChildByIndex(i, false) hands the child to the caller.
// A piece destroyed through its fragment first leaves its page's piece manager, which would
// otherwise keep pointing at it.
#pragma once
#include <memory>

#include "engine/base/DKResult.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLFragment.h"

class CXPLIDBase;
class CXPLParserContext;
class IEosXMLSAXWriter;

// Site codes of the fragment (module 2066), piece (2115), ruby group (2127) and marker (2086)
// editors, and the marker's refusal of a value its type does not allow.
enum : long {
  XPLR_MARKER_VALUE = 1192,
  XPLR_FRED_ADDPIECE = 20660059,
  XPLR_FRED_ADDMARKER = 20660083,
  XPLR_FRED_ADDRUBY = 20660101,
  XPLR_FRED_MOVE = 20660114,
  XPLR_FRED_MOVE_OTHERPAGE = 20660126,
  XPLR_FRED_MOVE_INSERT = 20660131,
  XPLR_FRED_XML_NAME = 20660191,
  XPLR_FRED_XML_NOPAGE = 20660194,
  XPLR_FRED_XML_PAGEID = 20660195,
  XPLR_FRED_XML_PIECE_START = 20660209,
  XPLR_FRED_XML_PIECE = 20660210,
  XPLR_FRED_XML_PIECE_END = 20660211,
  XPLR_FRED_XML_MARKER_START = 20660216,
  XPLR_FRED_XML_MARKER = 20660217,
  XPLR_FRED_XML_MARKER_END = 20660218,
  XPLR_FRED_XML_RUBY_START = 20660225,
  XPLR_FRED_XML_RUBY = 20660226,
  XPLR_FRED_XML_RUBY_END = 20660227,
  XPLR_PCED_XML_NAME = 21150232,
  XPLR_PCED_XML_STYLEID = 21150301,
  XPLR_PCED_XML_VISIBLE = 21150305,
  XPLR_PCED_XML_ALIGN_RIGHT = 21150311,
  XPLR_PCED_XML_ALIGN_CENTER = 21150314,
  XPLR_PCED_XML_ALTERNATIVE = 21150322,
  XPLR_PCED_XML_ALTTEXT = 21150326,
  XPLR_PCED_XML_ADV_START = 21150331,
  XPLR_PCED_XML_WRAP_AROUND = 21150337,
  XPLR_PCED_XML_WRAP_FOLLOW = 21150342,
  XPLR_PCED_XML_ASCENT = 21150351,
  XPLR_PCED_XML_COMBINE_START = 21150356,
  XPLR_PCED_XML_LINECOUNT = 21150357,
  XPLR_PCED_XML_COMBINE_END = 21150358,
  XPLR_PCED_XML_HORZ_START = 21150364,
  XPLR_PCED_XML_FITLINE = 21150365,
  XPLR_PCED_XML_HORZ_END = 21150366,
  XPLR_PCED_XML_ADV_END = 21150369,
  XPLR_PCED_XML_REFOBJ_START = 21150375,
  XPLR_PCED_XML_REFOBJ = 21150376,
  XPLR_PCED_XML_REFOBJ_END = 21150377,
  XPLR_PCED_XML_NOREFS = 21150381,  // neither a writable reference-object list nor block ids
  XPLR_PCED_XML_BLOCKS = 21150385,
  XPLR_RGED_MOVE = 21270060,
  XPLR_RGED_XML_VERSION = 21270082,
  XPLR_RGED_XML_NORUBY = 21270114,
  XPLR_RGED_XML_RUBY_START = 21270117,
  XPLR_RGED_XML_GUIDE_START = 21270121,
  XPLR_RGED_XML_GUIDE = 21270122,
  XPLR_RGED_XML_GUIDE_END = 21270123,
  XPLR_RGED_XML_BASE_START = 21270127,
  XPLR_RGED_XML_BASE = 21270128,
  XPLR_RGED_XML_BASE_END = 21270129,
  XPLR_RGED_XML_RUBY_END = 21270131,
  XPLR_MKED_XML_TYPE_SPACE = 20860055,
  XPLR_MKED_XML_TYPE_TAB = 20860059,
  XPLR_MKED_XML_TYPE_NEWLINE = 20860063,
  XPLR_MKED_XML_TYPE_NEWPARA = 20860067,
  XPLR_MKED_XML_TYPE_NEWPAGE = 20860071,
  XPLR_MKED_XML_NOTYPE = 20860076,
  XPLR_MKED_XML_VALUE = 20860079,
};

class IXEKFragmentEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFragmentEditor() = default;
  virtual long SetName(const wchar_t* name) = 0;
  virtual long SetPageID(long id) = 0;
  virtual long AddPiece(unsigned index, IXEKPiece*& out) = 0;
  virtual long AddMarker(unsigned index, IXEKMarker*& out) = 0;
  virtual long AddRubyGroup(unsigned index, IXEKRubyGroup*& out) = 0;
  virtual long MoveChild(unsigned from, unsigned to) = 0;
  /// Takes the source fragment's child sourceIndex to index here; both lie on one page.
  virtual long MoveChild(unsigned index, IXEKFragment* source, unsigned sourceIndex) = 0;
  virtual long RemoveChildByIndex(unsigned index) = 0;
};

class IXEKPieceEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPieceEditor() = default;
  virtual long SetName(const wchar_t* name) = 0;
  virtual long SetType(XEK_PIECE_TYPE type) = 0;
  virtual long SetStyleID(long id) = 0;
  virtual long ClearStyle() = 0;
  virtual long SetVisible(bool visible) = 0;
  virtual long SetAlign(XEK_PIECEALIGN_TYPE align) = 0;
  virtual long SetAlternativeText(const wchar_t* text) = 0;
  /// Nothing (and no notice) when the value is already set or the record cannot be made.
  virtual void SetWrapping(XEK_PIECEWRAP_TYPE wrapping) = 0;
  virtual void SetAscent(int ascent) = 0;
  virtual long SetAdvAttr(const __XEK_PIECEADVATTR& attr) = 0;
  /// Replaces the block ids and drops the reference-object list.
  virtual long SetReferenceBlockList(const long* ids, unsigned count) = 0;
  virtual void ClearReferenceBlockList() = 0;
  /// The piece's list, made empty when absent (the block ids go); null without memory.
  virtual IXEKReferenceObjList* CreateReferenceObjList() = 0;
  virtual void RemoveReferenceObjList() = 0;
};

class IXEKRubyGroupEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRubyGroupEditor() = default;
  virtual long SetAlign(XEK_RUBYGROUP_ALIGN align) = 0;
  virtual long SetPosition(XEK_RUBYGROUP_POSITION position) = 0;
  /// A ruby with two empty lists at index (appended past the end).
  virtual long InsertRuby(unsigned index, IXEKReferenceObjList*& guideText,
                          IXEKReferenceObjList*& base) = 0;
  virtual long AddRuby(IXEKReferenceObjList*& guideText, IXEKReferenceObjList*& base) = 0;
  virtual long MoveRuby(unsigned from, unsigned to) = 0;
  virtual long RemoveRubyByIndex(unsigned index) = 0;
};

class IXEKMarkerEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKMarkerEditor() = default;
  virtual long SetType(XEK_MARKER_TYPE type) = 0;
  virtual long SetValue(int value) = 0;
};

class CXPLFragmentEditor : public CXPLEditorObject, public IXEKFragmentEditor {
 public:
  explicit CXPLFragmentEditor(CXPLObject* fragment) : CXPLEditorObject(fragment) {}
  using CXPLEditorObject::OnChange;

  /// 120 this editor, 41 the fragment's IXEKFragment; the rest the fragment's.
  void* QueryInterface(XEK_IID id) override;
  long SetName(const wchar_t* name) override;
  long SetPageID(long id) override;
  /// A new piece is registered with its page's piece manager when the page has one.
  long AddPiece(unsigned index, IXEKPiece*& out) override;
  long AddMarker(unsigned index, IXEKMarker*& out) override;
  long AddRubyGroup(unsigned index, IXEKRubyGroup*& out) override;
  long MoveChild(unsigned from, unsigned to) override;
  long MoveChild(unsigned index, IXEKFragment* source, unsigned sourceIndex) override;
  long RemoveChildByIndex(unsigned index) override { return RemoveChildByIndex(index, true); }
  /// DKR_FAILED without children, DKR_INVALIDARG out of range; destroy false hands the child
  /// to the caller.
  long RemoveChildByIndex(unsigned index, bool destroy);

  /// Takes the component on 0 (inserted before index, appended past the end).
  long InternalAddChild(unsigned index, CXPLFragmentComponent* component);
  /// The attributes and children of the "Fragment" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// A copy bound to context, without a parent; null when a child cannot be copied or the
  /// fragment has none.
  std::unique_ptr<CXPLFragment> Clone(CXPLParserContext* context);
  void ChangeIDAndRefIDs(CXPLIDBase* ids);

 private:
  CXPLFragment* Fragment() const;
};

class CXPLPieceEditor : public CXPLEditorObject, public IXEKPieceEditor {
 public:
  explicit CXPLPieceEditor(CXPLObject* piece) : CXPLEditorObject(piece) {}
  using CXPLEditorObject::OnChange;

  /// 135 this editor, 57 the piece's IXEKPiece; the rest the piece's.
  void* QueryInterface(XEK_IID id) override;
  long SetName(const wchar_t* name) override;
  long SetType(XEK_PIECE_TYPE type) override;
  long SetStyleID(long id) override;
  long ClearStyle() override { return SetStyleID(0); }
  long SetVisible(bool visible) override;
  long SetAlign(XEK_PIECEALIGN_TYPE align) override;
  long SetAlternativeText(const wchar_t* text) override;
  void SetWrapping(XEK_PIECEWRAP_TYPE wrapping) override;
  void SetAscent(int ascent) override;
  long SetAdvAttr(const __XEK_PIECEADVATTR& attr) override;
  long SetReferenceBlockList(const long* ids, unsigned count) override;
  void ClearReferenceBlockList() override;
  IXEKReferenceObjList* CreateReferenceObjList() override;
  void RemoveReferenceObjList() override;
  /// Appends a block id (the reference-object list goes).
  void AddReferenceBlock(long id);

  /// The attributes and children of the "Piece" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  std::unique_ptr<CXPLPiece> Clone(CXPLParserContext* context);
  void ChangeIDAndRefIDs(CXPLIDBase* ids);

 private:
  CXPLPiece* Piece() const;
  bool EnsureAdvAttr();
};

class CXPLRubyGroupEditor : public CXPLEditorObject, public IXEKRubyGroupEditor {
 public:
  explicit CXPLRubyGroupEditor(CXPLObject* group) : CXPLEditorObject(group) {}
  using CXPLEditorObject::OnChange;

  /// 145 this editor, 67 the group's IXEKRubyGroup; the rest the group's.
  void* QueryInterface(XEK_IID id) override;
  long SetAlign(XEK_RUBYGROUP_ALIGN align) override;
  long SetPosition(XEK_RUBYGROUP_POSITION position) override;
  long InsertRuby(unsigned index, IXEKReferenceObjList*& guideText,
                  IXEKReferenceObjList*& base) override;
  long AddRuby(IXEKReferenceObjList*& guideText, IXEKReferenceObjList*& base) override;
  long MoveRuby(unsigned from, unsigned to) override;
  long RemoveRubyByIndex(unsigned index) override;

  /// The attributes and children of the "RubyGroup" element the caller opened (from 1.2).
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  std::unique_ptr<CXPLRubyGroup> Clone(CXPLParserContext* context);
  void ChangeIDAndRefIDs(CXPLIDBase* ids);

 private:
  CXPLRubyGroup* Group() const;
};

class CXPLMarkerEditor : public CXPLEditorObject, public IXEKMarkerEditor {
 public:
  explicit CXPLMarkerEditor(CXPLObject* marker) : CXPLEditorObject(marker) {}
  using CXPLEditorObject::OnChange;

  /// 127 this editor, 49 the marker's IXEKMarker; the rest the marker's.
  void* QueryInterface(XEK_IID id) override;
  /// 1 to 5, else DKR_INVALIDARG; XPLR_MARKER_VALUE when the value held does not suit it.
  long SetType(XEK_MARKER_TYPE type) override;
  /// A count for spaces and tabs, 0 or 1 for the breaks, else XPLR_MARKER_VALUE; any value
  /// while the marker has no type. A refused value changes nothing.
  long SetValue(int value) override;

  /// The attributes of the "Marker" element the caller opened; XPLR_MARKER_VALUE for a value
  /// its type does not allow.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  std::unique_ptr<CXPLMarker> Clone(CXPLParserContext* context);

 private:
  CXPLMarker* Marker() const;
};

/// The editor of a fragment component by its kind (the maker of their shared object type).
CXPLEditorObject* XPLMakeFragmentComponentEditor(CXPLObject* target);
