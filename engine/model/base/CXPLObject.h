// CXPLObject: the root of every document-model object: the parent that holds it, the parser
// context it was read with, and its one editor, made on the first request and deleted with the
// object. CXPLEditorObject: what every editor is at least.
//
// Interfaces: QueryInterface hands out borrowed pointers, nothing is reference-counted. 0
// gives the object (as CXPLObject*); each class answers its own read and editor ids and passes
// the rest to its base; an id nobody answers gives null. A read id whose interface class is
// declared gives that class's pointer (22: IXEKBaseUnit*); one whose class is not declared yet
// gives the object as CXPLObject*; an editor id gives the CXPLEditorObject*.
#pragma once
#include "engine/model/base/XEKIID.h"

#include <memory>
#include <new>

class CXPLEditorObject;
class CXPLParserContext;
class CXPLParserLogger;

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
  /// The one editor of class E (built with this object as its target); null when memory runs
  /// out, and then asked again next time.
  template <typename E>
  CXPLEditorObject* EditorOnce() {
    if (!m_pEditor) m_pEditor.reset(new (std::nothrow) E(this));
    return m_pEditor.get();
  }

 private:
  std::unique_ptr<CXPLEditorObject> m_pEditor;
  CXPLParserContext* m_pParserContext = nullptr;  // borrowed, shared by one document's objects
  CXPLObject* m_pParent = nullptr;                // borrowed
};

/// An editor edits one object, its target, which owns it. Every id it is asked goes to the
/// target, which answers its editor ids with this editor, its read ids with its interfaces and
/// 0 with itself; so asking an editor and asking its object agree.
class CXPLEditorObject {
 public:
  explicit CXPLEditorObject(CXPLObject* target) : m_pTarget(target) {}
  virtual ~CXPLEditorObject() = default;
  CXPLEditorObject(const CXPLEditorObject&) = delete;
  CXPLEditorObject& operator=(const CXPLEditorObject&) = delete;

  virtual void* QueryInterface(XEK_IID id) { return m_pTarget->QueryInterface(id); }
  virtual bool IsModified() const { return m_bModified; }
  void SetModified(bool modified) { m_bModified = modified; }
  CXPLObject* GetTarget() const { return m_pTarget; }

 private:
  CXPLObject* m_pTarget;  // borrowed: the target owns the editor
  bool m_bModified = false;
};

/// In a model class's body: the class answers its read id with the object and its editor id
/// with its one editor, and passes every other id to Base. A read interface whose class is not
/// declared hands out the object itself (as CXPLObject*).
#define XPL_ANSWER_INTERFACES(Base, readId, editorId)                 \
  CXPLEditorObject* GetEditorObj() override {                        \
    return EditorOnce<CXPLEditorObject>();                           \
  }                                                                  \
  void* QueryInterface(XEK_IID id) override {                        \
    if (id == (readId)) return static_cast<CXPLObject*>(this);       \
    if (id == (editorId)) return GetEditorObj();                     \
    return Base::QueryInterface(id);                                 \
  }

/// The parser context sits a layer up: it installs how its logger is found whenever one is
/// made, so an object that holds a context always finds that context's logger.
void XPLSetContextLoggerFinder(CXPLParserLogger* (*finder)(CXPLParserContext*));
