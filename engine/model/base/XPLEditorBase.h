// What the editors share beyond CXPLEditorObject: the flags of an object stored as a package
// part of its own (CXPLObjectInContainer and the part editor base), the records a page copy
// passes down its page tree, the move inside a child list and the room made in one before an
// item joins it, and the two services the parser context gives the notices through hooks (it
// sits a layer up): the registry of changed parts and the save batch that keeps flags until
// the package commits.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKResult.h"
#include "engine/model/base/CXPLObject.h"

#include <map>
#include <vector>

class CXPLIDBase;

// ---- Page move

/// The pages of one copy: source page n (from 1) in [source first, source first + count)
/// becomes target page target first + (n - source first).
struct XPL_PAGERANGE {
  unsigned m_nSourceFirst = 0;
  unsigned m_nTargetFirst = 0;
  unsigned m_nCount = 0;
};

/// Orders form names as the writer compares wide strings (code point by code point).
struct XPLWideLess {
  bool operator()(const CUnicodeString& a, const CUnicodeString& b) const;
};
typedef std::map<CUnicodeString, CUnicodeString, XPLWideLess> XPL_FORMRENAMES;

/// Made once per page copy and passed by reference down the whole copied page tree; every
/// pointer is borrowed from the copy that made it.
struct __XPLPAGEMOVEPARAM {
  CXPLParserContext* m_pTargetContext = nullptr;
  double m_dUnitRatio = 1.0;                     // source unit / target unit
  XPL_FORMRENAMES* m_pFormRenames = nullptr;     // old form name to new; null: no renames
  XPL_PAGERANGE* m_pPageRange = nullptr;         // null: page references are cleared
  CXPLIDBase* m_pTargetIDs = nullptr;            // the target context's id table

  /// 1.0 without a source document or for a target unit within 0.0001 of zero.
  static double UnitRatio(bool hasSource, double sourceUnit, double targetUnit);
  /// A page number of the source as the target names it: inside the copied range the
  /// matching target page, anything else (or no range) 0.
  unsigned MapPageIndex(unsigned sourcePage) const;
  /// An identifier the copied object owns: the target's next free one, the same for every
  /// call with that old id. Unchanged without an id table.
  long CollectID(long oldID) const;
  /// An identifier the copied object only refers to: the one recorded for it, else itself.
  long GetNewID(long oldID) const;
  /// The form a control binds to after the copy (the old name when not renamed).
  CUnicodeString RenamedForm(const CUnicodeString& name) const;
};

/// Made per copied page: the folder under which the page's own files go in the target.
struct __XPLPAGEMOVEVAR {
  CUnicodeString m_strNewLoc;
};

// ---- Moving an item in a child list

/// Moves the item at from so that it ends at index to, the others keeping their order:
/// DKR_FAILED for no list, DKR_INVALIDARG when an index is not below the size or both are
/// equal, else DKR_OK.
template <typename T>
long MoveVectorItem(std::vector<T>* items, unsigned int from, unsigned int to) {
  if (!items) return DKR_FAILED;
  if (from >= items->size() || to >= items->size() || from == to) return DKR_INVALIDARG;
  T moved = (*items)[from];
  items->erase(items->begin() + from);
  items->insert(items->begin() + to, moved);
  return DKR_OK;
}

// ---- Room in a child list

/// Makes room for `more` items past the end, so that adding them cannot fail. Grows at least
/// twofold: the library's reserve gives exactly what is asked, and room for just one more at
/// each insert would copy the whole list every time. Throws std::bad_alloc as reserve does.
template <typename T>
void ReserveMore(std::vector<T>& items, size_t more) {
  const size_t needed = items.size() + more;
  if (needed <= items.capacity()) return;
  const size_t doubled = items.capacity() < items.max_size() / 2 ? 2 * items.capacity() : needed;
  items.reserve(needed > doubled ? needed : doubled);
}

// ---- Parts stored on their own

/// The parser context's registry of changed parts, reached through the hooks its layer
/// installs (XPLSetChangedLocRegistry); without them nothing is registered.
struct XPLChangedLocRegistry {
  void (*add)(CXPLParserContext* context, CXPLObject* object) = nullptr;
  void (*remove)(CXPLParserContext* context, CXPLObject* object) = nullptr;
};
void XPLSetChangedLocRegistry(const XPLChangedLocRegistry& registry);

/// The three flags of an editor whose object is a package part of its own. Each operation
/// takes the owning editor, whose target is the part object.
///
///   flag                set by                    cleared by
///   created             OnCreate                  OnSaveToContainer
///   changed             OnChange, OnChildChange   OnSaveToContainer
///   dependency changed  OnDepChange               OnSaveToContainer
///
/// A part boundary turns a child change into a dependency notice for the parent: the part is
/// registered once, each enclosing part is marked once, everything above hears
/// OnDescendentChange.
class CXPLObjectInContainer {
 public:
  CXPLObjectInContainer() = default;
  ~CXPLObjectInContainer();
  CXPLObjectInContainer(const CXPLObjectInContainer&) = delete;
  CXPLObjectInContainer& operator=(const CXPLObjectInContainer&) = delete;

  void OnCreate() { m_bCreated = true; }
  void OnDelete(CXPLEditorObject* editor);
  void OnChange(XPL_MODIFY_TYPE kind, CXPLEditorObject* editor);
  void OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind, CXPLEditorObject* editor);
  void OnDepChange(CXPLEditorObject* editor);
  /// With changed set: clears the three flags and leaves the registry, at once, or when the
  /// save batch open for the part's context commits. Without changed: nothing.
  void OnSaveToContainer(CXPLEditorObject* editor);
  /// Sets changed for a part its owner writes itself, outside the registry of changed parts
  /// (a signature's data): OnSaveToContainer then clears it as any other part's.
  void MarkUnlistedChange() { m_bChanged = true; }

  bool IsCreated() const { return m_bCreated; }
  bool IsChanged() const { return m_bChanged; }
  bool IsDepChanged() const { return m_bDepChanged; }

 private:
  friend struct XPLSaveBatchAccess;
  void MarkChanged(CXPLEditorObject* editor);
  void Clear(CXPLEditorObject* editor);

  bool m_bCreated = false;
  bool m_bChanged = false;
  bool m_bDepChanged = false;
};

/// Base of the editors whose object is a part of its own: the notices go to the flags, and
/// IsModified answers the changed flag. OnCreate runs OnPostCreate after setting created.
class CXPLPartEditorObject : public CXPLEditorObject {
 public:
  explicit CXPLPartEditorObject(CXPLObject* target) : CXPLEditorObject(target) {}
  using CXPLEditorObject::OnChange;

  bool IsModified() const override { return m_flags.IsChanged(); }
  void OnCreate() override;
  void OnDelete() override { m_flags.OnDelete(this); }
  void OnChange(XPL_MODIFY_TYPE kind) override { m_flags.OnChange(kind, this); }
  void OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind) override {
    m_flags.OnChildChange(child, kind, this);
  }
  void OnDepChange() override { m_flags.OnDepChange(this); }
  void OnSaveToContainer() override { m_flags.OnSaveToContainer(this); }

  const CXPLObjectInContainer& Flags() const { return m_flags; }

 private:
  CXPLObjectInContainer m_flags;
};

// ---- Save batches

/// While a batch is open for a context, parts of that context that are written keep their
/// flags; XPLEndSaveBatch clears them when the package committed and drops the record
/// otherwise, so a cancelled or failed save still reports every part unsaved. One batch per
/// context; opening a second one for the same context keeps the first.
void XPLBeginSaveBatch(CXPLParserContext* context);
void XPLEndSaveBatch(CXPLParserContext* context, bool committed);
bool XPLInSaveBatch(CXPLParserContext* context);
