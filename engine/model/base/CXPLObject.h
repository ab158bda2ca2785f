// CXPLObject: the root of every document-model object: the parent that holds it, the parser
// context it was read with, and its one editor, made on the first request and deleted with the
// object. CXPLEditorObject: what every editor is at least.
//
// Interfaces: QueryInterface hands out borrowed pointers, nothing is reference-counted. 0
// gives the object (as CXPLObject*); each class answers its own read and editor ids and passes
// the rest to its base; an id nobody answers gives null. A read id whose interface class is
// declared gives that class's pointer (22: IXEKBaseUnit*); one whose class is not declared yet
// gives the object as CXPLObject*. An editor id gives the public interface the object's editor
// answers it with (IXEKDocumentEditor* for 112), never the CXPLEditorObject*: the editor
// classes live a layer up, so the object asks its editor (EditorInterface). The plain editor
// has no interface and answers null.
//
// Editors are made by the layer above (engine/editing): it registers a maker per object type
// at start, and EditorOnce asks it first, keeping the plain editor a class names when none is
// registered. A change climbs the tree as notices (OnChange, OnChildChange, OnDepChange,
// OnDescendentChange); the editors of objects stored as parts of their own turn a child change
// into a dependency notice (CXPLObjectInContainer, XPLEditorBase.h).
#pragma once
#include "engine/model/base/XEKIID.h"

#include <memory>
#include <new>

class CXPLEditorObject;
class CXPLObject;
class CXPLParserContext;
class CXPLParserLogger;
struct __XPLPAGEMOVEPARAM;
struct __XPLPAGEMOVEVAR;

/// The kind of a change, carried unchanged from an object up to its ancestors.
typedef int XPL_MODIFY_TYPE;
enum : int { XPL_MODIFY_GENERAL = 0 };

/// Makes the editor of an object of one type (owned by the object from then on); null when
/// memory runs out.
typedef CXPLEditorObject* (*XPLEditorMaker)(CXPLObject* target);
/// Registers the maker of one object type (null removes it); false for XPL_OBJ_NONE or a type
/// out of range, which classes of different kinds share.
bool XPLSetEditorMaker(int objType, XPLEditorMaker maker);
XPLEditorMaker XPLFindEditorMaker(int objType);

/// GetObjType values.
typedef int XPL_OBJ_TYPE;
enum : int {
  XPL_OBJ_NONE = 0,  // classes without a type of their own and no typed base
  XPL_OBJ_BASEANIMATIONOP = 1,
  XPL_OBJ_ANIMATION = 2,
  XPL_OBJ_ACTIONOP = 3,
  XPL_OBJ_ACTION = 4,
  XPL_OBJ_ACTIONS = 5,
  XPL_OBJ_BASEUNIT = 6,
  XPL_OBJ_BASEUNITCOLLECTION = 7,
  XPL_OBJ_KTVFFILE = 8,
  XPL_OBJ_CLIP = 9,
  XPL_OBJ_CONTENT = 10,
  XPL_OBJ_DOCCREATORINFO = 11,
  XPL_OBJ_DOCMODIFIERINFO = 12,
  XPL_OBJ_DOCINFO = 13,
  XPL_OBJ_EXTENSIONPART = 14,
  XPL_OBJ_EXTENSION = 15,
  XPL_OBJ_DOCUMENT = 16,
  XPL_OBJ_LAYER = 17,
  XPL_OBJ_REVISIONTRACK = 18,
  XPL_OBJ_DOCBODY = 19,
  XPL_OBJ_MAINENTRY = 20,
  XPL_OBJ_CONTAINERFILE = 21,
  XPL_OBJ_OUTLINEELEM = 22,
  XPL_OBJ_PAGE = 23,
  XPL_OBJ_FONTDOWNLOADER = 24,
  XPL_OBJ_FONTENGINE = 25,
  XPL_OBJ_FONTWIDTHTABLE = 26,
  XPL_OBJ_CONTROLSTYLE = 27,
  XPL_OBJ_FORMBORDER = 28,
  XPL_OBJ_FORMS = 29,
  XPL_OBJ_FORMCAPTION = 30,
  XPL_OBJ_ANNOTATION = 31,
  XPL_OBJ_PATHDATA = 32,
  XPL_OBJ_RESOURCE = 33,
  XPL_OBJ_TABLECELL = 34,
  XPL_OBJ_TABLEROW = 35,
  XPL_OBJ_SIGNATURE = 43,
  XPL_OBJ_MPCONTENTPIECEPROVIDER = 44,
  XPL_OBJ_FLOWLAYOUTENGINE = 45,
  XPL_OBJ_FRAGMENT = 46,
  XPL_OBJ_FRAGMENTCOMPONENT = 47,
  XPL_OBJ_REFERENCEOBJLIST = 48,
  XPL_OBJ_RUBY = 49,
  XPL_OBJ_SECTIONCOMPONENT = 50,
  XPL_OBJ_STORY = 51,
  XPL_OBJ_STRUCTUREROOT = 52,
  XPL_OBJ_STYLETABLE = 53,
};

class CXPLObject {
 public:
  CXPLObject() = default;
  virtual ~CXPLObject();
  CXPLObject(const CXPLObject&) = delete;
  CXPLObject& operator=(const CXPLObject&) = delete;

  virtual XPL_OBJ_TYPE GetObjType() const = 0;
  /// Stores the parent (null too), then takes its parser context: DKR_FAILED for a null parent,
  /// which keeps the old context.
  virtual long SetParent(CXPLObject* parent);
  /// The base has no editor; classes with one make it on the first call.
  virtual CXPLEditorObject* GetEditorObj() { return nullptr; }
  virtual bool HasEditor() const { return m_pEditor != nullptr; }
  /// 0 gives the object itself; anything else null here.
  virtual void* QueryInterface(XEK_IID id);

  /// DKR_FAILED for null, changing nothing; else takes the other's context.
  long CopyParserContext(const CXPLObject* other);
  bool IsModified() const;

  CXPLObject* GetParent() const { return m_pParent; }
  CXPLParserContext* GetParserContext() const { return m_pParserContext; }
  void SetParserContext(CXPLParserContext* context) { m_pParserContext = context; }
  /// The context's logger, or null without a context.
  CXPLParserLogger* GetLogger() const;

 protected:
  /// What an editor id gives: the interface the object's editor answers it with, made on the
  /// first request; null without an editor or when the editor has no interface for the id.
  void* EditorInterface(XEK_IID id);

  /// The one editor of class E (built with this object as its target); null when memory runs
  /// out, and then asked again next time.
  template <typename E>
  CXPLEditorObject* EditorOnce() {
    if (!m_pEditor) {
      XPLEditorMaker maker = XPLFindEditorMaker(GetObjType());
      m_pEditor.reset(maker ? maker(this) : new (std::nothrow) E(this));
    }
    return m_pEditor.get();
  }

 private:
  std::unique_ptr<CXPLEditorObject> m_pEditor;
  CXPLParserContext* m_pParserContext = nullptr;  // borrowed, shared by one document's objects
  CXPLObject* m_pParent = nullptr;                // borrowed
};

/// An editor edits one object, its target, which owns it. An editor class answers its own
/// editor ids (and those of its bases) with its public interfaces and passes every other id to
/// the target, which answers its read ids with its interfaces, 0 with itself and its editor ids
/// by asking this editor; so asking an editor and asking its object agree.
///
/// Notices return nothing and cannot fail. "The parent's editor" is the target's parent's
/// GetEditorObj(), so a notice gives every ancestor on its way an editor; a parent without an
/// editor class ends the chain. A derived editor that overrides one OnChange form brings the
/// other back with `using CXPLEditorObject::OnChange;`.
class CXPLEditorObject {
 public:
  explicit CXPLEditorObject(CXPLObject* target) : m_pTarget(target) {}
  virtual ~CXPLEditorObject() = default;
  CXPLEditorObject(const CXPLEditorObject&) = delete;
  CXPLEditorObject& operator=(const CXPLEditorObject&) = delete;

  /// Unsaved changes. The plain editor answers what SetModified last said (false at first);
  /// part editors answer their changed flag.
  virtual bool IsModified() const { return m_bModified; }
  /// The object was made in memory rather than read from the package.
  virtual void OnCreate() {}
  /// The object is about to leave its document.
  virtual void OnDelete() {}
  /// The object's page is copied into the document of param's context: the plain editor moves
  /// the target to that context and sends OnChange(). Editors pass the call to their children
  /// first and end with their base's. 0 or a code.
  virtual long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var);
  void OnChange() { OnChange(XPL_MODIFY_GENERAL); }
  /// The target's own data changed: the parent's editor hears OnChildChange(target, kind).
  virtual void OnChange(XPL_MODIFY_TYPE kind);
  /// A child's data changed: passed up with the target named as the child.
  virtual void OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind);
  /// A part the target depends on changed.
  virtual void OnDepChange() { OnDescendentChange(); }
  /// The target's part has just been written.
  virtual void OnSaveToContainer() {}
  /// Run at the end of OnCreate by the editors that have one.
  virtual void OnPostCreate() {}
  /// Some descendant changed: passed up.
  virtual void OnDescendentChange();

  /// Null for every id when there is no target.
  virtual void* QueryInterface(XEK_IID id) {
    return m_pTarget ? m_pTarget->QueryInterface(id) : nullptr;
  }
  void SetModified(bool modified) { m_bModified = modified; }
  CXPLObject* GetTarget() const { return m_pTarget; }
  /// The editor of the target's parent, made when the parent's class has one; null otherwise.
  CXPLEditorObject* GetParentEditor() const;

 private:
  CXPLObject* m_pTarget;  // borrowed: the target owns the editor
  bool m_bModified = false;
};

/// In a model class's body: the class answers its read id with the object and its editor id
/// with its editor's interface, and passes every other id to Base. A read interface whose class
/// is not declared hands out the object itself (as CXPLObject*).
#define XPL_ANSWER_INTERFACES(Base, readId, editorId)                 \
  CXPLEditorObject* GetEditorObj() override {                        \
    return EditorOnce<CXPLEditorObject>();                           \
  }                                                                  \
  void* QueryInterface(XEK_IID id) override {                        \
    if (id == (readId)) return static_cast<CXPLObject*>(this);       \
    if (id == (editorId)) return EditorInterface(id);                \
    return Base::QueryInterface(id);                                 \
  }

/// As XPL_ANSWER_INTERFACES, for a class whose read interface I is declared: its read id
/// gives that interface.
#define XPL_ANSWER_READ_INTERFACE(Base, I, readId, editorId)         \
  CXPLEditorObject* GetEditorObj() override {                        \
    return EditorOnce<CXPLEditorObject>();                           \
  }                                                                  \
  void* QueryInterface(XEK_IID id) override {                        \
    if (id == (readId)) return static_cast<I*>(this);                \
    if (id == (editorId)) return EditorInterface(id);                \
    return Base::QueryInterface(id);                                 \
  }

/// The parser context sits a layer up: it installs how its logger is found whenever one is
/// made, so an object that holds a context always finds that context's logger.
void XPLSetContextLoggerFinder(CXPLParserLogger* (*finder)(CXPLParserContext*));
