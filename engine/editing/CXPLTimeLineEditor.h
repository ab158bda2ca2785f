// The editor of a page's time line: its animation list, the rebuild every edit below it
// calls for, the hand-over of the animations when a page is copied, and the inside of the
// "TimeLine" element.
#pragma once
#include "engine/editing/CXPLAnimationEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLUnitEditors.h"

// The time line editor (module 2161).
enum : long {
  XPLR_TLED_MOVE = 21610093,  // the time line never had animations
  XPLR_TLED_ID = 21610134,
  XPLR_TLED_NOANIMATIONS = 21610137,
  XPLR_TLED_ANIM_START = 21610141,
  XPLR_TLED_ANIM_WRITE = 21610143,
  XPLR_TLED_ANIM_END = 21610144,
};

class IXEKTimeLineEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTimeLineEditor() = default;
  virtual IXEKAnimation* AddAnimation() = 0;
  virtual IXEKAnimation* InsertAnimation(unsigned index) = 0;
  virtual long RemoveAnimationByIndex(unsigned index) = 0;
  virtual long MoveAnimation(unsigned from, unsigned to) = 0;
};

/// Every notice passing through marks the time line dirty, so whatever changed below it (an
/// animation, an operation) is seen by the next rebuild of its time nodes.
class CXPLTimeLineEditor : public CXPLBaseUnitEditor,
                           public IXEKTimeLineEditor,
                           public IXPLElementWriter {
 public:
  explicit CXPLTimeLineEditor(CXPLObject* timeLine) : CXPLBaseUnitEditor(timeLine) {}
  using CXPLEditorObject::OnChange;

  /// 156 this interface, 79 the time line (null without one), the rest as a unit's editor.
  void* QueryInterface(XEK_IID id) override;
  void OnChange(XPL_MODIFY_TYPE kind) override;
  void OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind) override;

  // Through the interface the new animation comes as its IXEKAnimation.
  CXPLAnimation* AddAnimation() override;
  /// A new animation (no targets, trigger 0: not writable until set) before the one at
  /// index, or appended for an index not below the count; null without memory.
  CXPLAnimation* InsertAnimation(unsigned index) override;
  /// 1 (not 5) for an index not below the count.
  long RemoveAnimationByIndex(unsigned index) override;
  /// 0, XPLR_TLED_MOVE without animations, 5 for a bad or equal index.
  long MoveAnimation(unsigned from, unsigned to) override;

  /// Copies of the animations of another time line (of this or another document, which keeps
  /// its own) join this one, their targets renumbered through param; none joins when one
  /// fails. Then the time line itself moves as a unit. 0, 8, or a move's code.
  long Copy(CXPLTimeLine* source, const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var);

  bool IsNotEmpty(KTVF_SUBSET, KTVF_VERSION) override {
    return TimeLine()->GetAnimationCount() > 0;
  }
  /// "ID" and one "Animation" element per animation; XPLR_TLED_NOANIMATIONS for none.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLTimeLine* TimeLine() const { return static_cast<CXPLTimeLine*>(GetTarget()); }
};
