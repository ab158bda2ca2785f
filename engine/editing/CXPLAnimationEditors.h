// The editors of a page's animations and of their four kinds of operation: targets, trigger
// and operation list; timing, values and what each kind animates; the attributes of the
// "Animation" element and of its operation children.
#pragma once
#include "engine/base/DKValueText.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/xml/parse/CXPLParserTrees.h"

class IEosXMLSAXWriter;

/// What an attribute operation animates, 1 to 53; the text written for each is fixed and
/// several codes share one, so a name read back answers the lowest code with that text.
typedef int DK_ANM_ANIMATIOIN_ATTRNAME_TYPE;

// The animation and operation editors (module 2014).
enum : long {
  XPLR_ANED_FROM = 20140047,
  XPLR_ANED_TO = 20140051,
  XPLR_ANED_BY = 20140053,
  XPLR_ANED_NOTOORBY = 20140055,  // a kind that needs a target value has neither
  XPLR_ANED_BEGIN = 20140060,
  XPLR_ANED_END = 20140066,
  XPLR_ANED_DURATION = 20140072,
  XPLR_ANED_REPEATCOUNT = 20140078,
  XPLR_ANED_REPEATDURATION = 20140084,
  XPLR_ANED_FILL = 20140088,
  XPLR_ANED_ADDITIVE = 20140091,
  XPLR_ANED_ACCUMULATE = 20140094,
  XPLR_ANED_SIMPLE_BASE = 20140236,
  XPLR_ANED_SIMPLE_ATTR = 20140239,
  XPLR_ANED_SET_BASE = 20140473,
  XPLR_ANED_SET_ATTR = 20140476,
  XPLR_ANED_MOTION_BASE = 20140499,
  XPLR_ANED_MOTION_PATH = 20140503,
  XPLR_ANED_MOTION_AUTO = 20140509,
  XPLR_ANED_MOTION_AUTOREVERSE = 20140512,
  XPLR_ANED_MOTION_ANGLE = 20140517,
  XPLR_ANED_COLOR_BASE = 20140601,
  XPLR_ANED_COLOR_ATTR = 20140604,
  XPLR_ANED_MOVEOP = 20140669,  // the animation never had operations
  XPLR_ANED_NOTARGETS = 20140732,
  XPLR_ANED_REFIDS = 20140736,
  XPLR_ANED_TRIGGER_CLICK = 20140743,
  XPLR_ANED_TRIGGER_SEQUENCE = 20140746,
  XPLR_ANED_TRIGGER_PARALLEL = 20140749,
  XPLR_ANED_TRIGGER_BAD = 20140752,  // a trigger outside 1..3 (a new animation's 0 included)
  XPLR_ANED_NOOPS = 20140757,
  XPLR_ANED_OP_START = 20140782,
  XPLR_ANED_OP_WRITE = 20140784,
  XPLR_ANED_OP_END = 20140785,
  XPLR_ANED_NOOPWRITTEN = 20140788,
};

// Plain refusals.
enum : long {
  XPLR_ANED_NOATTRNAME = 1221,  // an attribute operation written before its name was set
};

// ---- Animations

class IXEKAnimationEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAnimationEditor() = default;
  virtual long SetRefIDList(const long* ids, unsigned count) = 0;
  virtual void ClearRefIDList() = 0;
  virtual void SetTrigger(DK_ANIMTRIGGER_TYPE trigger) = 0;
  virtual long RemoveAnimationOpByIndex(unsigned index) = 0;
  virtual long ClearAnimationOp() = 0;
  virtual long MoveAnimationOp(unsigned from, unsigned to) = 0;
  virtual IXEKSimpleAnimationOp* AddSimpleAnimation() = 0;
  virtual IXEKSetAnimationOp* AddSetAnimation() = 0;
  virtual IXEKMotionAnimationOp* AddMotionAnimation() = 0;
  virtual IXEKColorAnimationOp* AddColorAnimation() = 0;
};

class CXPLAnimationEditor : public CXPLEditorObject, public IXEKAnimationEditor {
 public:
  explicit CXPLAnimationEditor(CXPLObject* animation) : CXPLEditorObject(animation) {}
  using CXPLEditorObject::OnChange;

  /// 93 this interface, 13 the animation (null without one), the rest as it answers.
  void* QueryInterface(XEK_IID id) override;
  /// Targets follow the target document's id table (ids it never recorded stay); the
  /// operations move to the target context with the animation, so none keeps a context that
  /// closes with the source file.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// 5 for null or no ids; the list is replaced by a copy.
  long SetRefIDList(const long* ids, unsigned count) override;
  /// No notice when there were no targets.
  void ClearRefIDList() override;
  /// Stored unchecked: a trigger outside 1..3 is refused only when written.
  void SetTrigger(DK_ANIMTRIGGER_TYPE trigger) override;
  /// 5 for an index not below the count.
  long RemoveAnimationOpByIndex(unsigned index) override;
  long ClearAnimationOp() override;
  /// 0, XPLR_ANED_MOVEOP without operations, 5 for a bad or equal index.
  long MoveAnimationOp(unsigned from, unsigned to) override;
  // Each appends a new operation of its kind with its defaults (through the interface, as
  // the kind's read interface); null without memory.
  CXPLSimpleAnimationOp* AddSimpleAnimation() override;
  CXPLSetAnimationOp* AddSetAnimation() override;
  CXPLMotionAnimationOp* AddMotionAnimation() override;
  CXPLColorAnimationOp* AddColorAnimation() override;

  /// "RefIDList", "Trigger" and one child per operation on the open "Animation" element.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLAnimation* Animation() const { return static_cast<CXPLAnimation*>(GetTarget()); }
  CXPLBaseAnimationOp* Append(std::unique_ptr<CXPLBaseAnimationOp> op);
};

// ---- Operations

class IXEKBaseAnimationOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKBaseAnimationOpEditor() = default;
  virtual void SetFrom(const wchar_t* text) = 0;
  virtual void SetTo(const wchar_t* text) = 0;
  virtual void SetBy(const wchar_t* text) = 0;
  virtual void SetBegin(const DK_CLOCKTIME& time) = 0;
  virtual void SetEnd(const DK_CLOCKTIME& time) = 0;
  virtual void SetDuration(const DK_CLOCKTIME& time) = 0;
  virtual void SetRepeatCount(const DK_REPEATCOUNT& count) = 0;
  virtual void SetRepeatDuration(const DK_CLOCKTIME& time) = 0;
  virtual void SetFill(DK_ANIMFILL_TYPE fill) = 0;
  virtual void SetAdditive(DK_ANIMADDITIVE_TYPE additive) = 0;
  virtual void SetAccumulate(DK_ANIMACCUM_TYPE accumulate) = 0;
};

/// What every operation editor shares: the timing and value setters and their attributes.
class CXPLBaseAnimationOpEditor : public CXPLEditorObject, public IXEKBaseAnimationOpEditor {
 public:
  explicit CXPLBaseAnimationOpEditor(CXPLObject* op) : CXPLEditorObject(op) {}
  using CXPLEditorObject::OnChange;

  /// The kind's editor id its interface, 95 this one, the kind's read id and 15 the operation
  /// (null without one); the rest as the operation answers.
  void* QueryInterface(XEK_IID id) override;
  void SetFrom(const wchar_t* text) override;
  void SetTo(const wchar_t* text) override;
  void SetBy(const wchar_t* text) override;
  void SetBegin(const DK_CLOCKTIME& time) override;
  void SetEnd(const DK_CLOCKTIME& time) override;
  void SetDuration(const DK_CLOCKTIME& time) override;
  void SetRepeatCount(const DK_REPEATCOUNT& count) override;
  void SetRepeatDuration(const DK_CLOCKTIME& time) override;
  // Only zero and non-zero are told apart when written.
  void SetFill(DK_ANIMFILL_TYPE fill) override;
  void SetAdditive(DK_ANIMADDITIVE_TYPE additive) override;
  void SetAccumulate(DK_ANIMACCUM_TYPE accumulate) override;

  /// The attributes on the element the animation editor opened: 0, 5 without a writer, or a
  /// code of the kind.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) = 0;
  /// Whether an operation with neither "To" nor "By" is refused.
  virtual bool RequireToOrBy() const = 0;
  /// The shared attributes; "To" hides "By". Values at their default are left out.
  long WriteBaseAttributes(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 protected:
  CXPLBaseAnimationOp* Op() const { return static_cast<CXPLBaseAnimationOp*>(GetTarget()); }
  /// The interface answered to the kind's own editor id.
  virtual void* KindInterface() = 0;
};

/// The simple, set and colour editors: one attribute name out of the kind's range.
class CXPLAttrAnimationOpEditor : public CXPLBaseAnimationOpEditor {
 public:
  struct Kind {
    int first, last;   // accepted attribute codes
    long baseSite;     // the shared attributes failed
    long attrSite;     // "AttributeName" failed
  };
  CXPLAttrAnimationOpEditor(CXPLObject* op, const Kind& kind)
      : CXPLBaseAnimationOpEditor(op), m_kind(kind) {}

  bool RequireToOrBy() const override { return true; }
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  /// The text written for a code, null outside 1..53.
  static const wchar_t* AttrNameText(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code);

 protected:
  /// 5 outside the kind's range (nothing changes), else 0.
  long StoreAttrName(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code);

 private:
  Kind m_kind;
};

class IXEKAttrAnimationOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAttrAnimationOpEditor() = default;
  virtual long SetAttrName(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code) = 0;
};
class IXEKSimpleAnimationOpEditor : public IXEKAttrAnimationOpEditor {};
class IXEKSetAnimationOpEditor : public IXEKAttrAnimationOpEditor {};
class IXEKColorAnimationOpEditor : public IXEKAttrAnimationOpEditor {};

/// Numbers and positions: codes 1 to 28.
class CXPLSimpleAnimationOpEditor : public CXPLAttrAnimationOpEditor,
                                    public IXEKSimpleAnimationOpEditor {
 public:
  explicit CXPLSimpleAnimationOpEditor(CXPLObject* op);
  void* QueryInterface(XEK_IID id) override {
    return CXPLBaseAnimationOpEditor::QueryInterface(id);
  }
  long SetAttrName(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code) override { return StoreAttrName(code); }

 protected:
  void* KindInterface() override { return static_cast<IXEKSimpleAnimationOpEditor*>(this); }
};

/// Any attribute: codes 1 to 53.
class CXPLSetAnimationOpEditor : public CXPLAttrAnimationOpEditor,
                                 public IXEKSetAnimationOpEditor {
 public:
  explicit CXPLSetAnimationOpEditor(CXPLObject* op);
  void* QueryInterface(XEK_IID id) override {
    return CXPLBaseAnimationOpEditor::QueryInterface(id);
  }
  long SetAttrName(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code) override { return StoreAttrName(code); }

 protected:
  void* KindInterface() override { return static_cast<IXEKSetAnimationOpEditor*>(this); }
};

/// Colours: codes 29 to 39.
class CXPLColorAnimationOpEditor : public CXPLAttrAnimationOpEditor,
                                   public IXEKColorAnimationOpEditor {
 public:
  explicit CXPLColorAnimationOpEditor(CXPLObject* op);
  void* QueryInterface(XEK_IID id) override {
    return CXPLBaseAnimationOpEditor::QueryInterface(id);
  }
  long SetAttrName(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code) override { return StoreAttrName(code); }

 protected:
  void* KindInterface() override { return static_cast<IXEKColorAnimationOpEditor*>(this); }
};

class IXEKMotionAnimationOpEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKMotionAnimationOpEditor() = default;
  virtual void SetPath(const wchar_t* path) = 0;
  virtual void SetRotateType(DK_MOTIONANIMROTATE_TYPE type) = 0;
  virtual void SetRotateAngle(double degrees) = 0;
};

/// A path to move along; needs no target value.
class CXPLMotionAnimationOpEditor : public CXPLBaseAnimationOpEditor,
                                    public IXEKMotionAnimationOpEditor {
 public:
  explicit CXPLMotionAnimationOpEditor(CXPLObject* op) : CXPLBaseAnimationOpEditor(op) {}
  void* QueryInterface(XEK_IID id) override {
    return CXPLBaseAnimationOpEditor::QueryInterface(id);
  }
  bool RequireToOrBy() const override { return false; }
  /// "Path"; then "RotateType" for auto (1) and auto-reverse (2), or "RotateAngle" for a
  /// fixed angle (3) other than 0.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetPath(const wchar_t* path) override;
  /// Stored unchecked: a type outside 1..3 writes no rotation.
  void SetRotateType(DK_MOTIONANIMROTATE_TYPE type) override;
  void SetRotateAngle(double degrees) override;

 protected:
  void* KindInterface() override { return static_cast<IXEKMotionAnimationOpEditor*>(this); }

 private:
  CXPLMotionAnimationOp* Motion() const {
    return static_cast<CXPLMotionAnimationOp*>(GetTarget());
  }
};

// Makers for the start hook: operations share one object type, their editor goes by kind.
CXPLEditorObject* XPLMakeAnimationEditor(CXPLObject* target);
CXPLEditorObject* XPLMakeAnimationOpEditor(CXPLObject* target);
