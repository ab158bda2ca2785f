// Animations and their operations: edits and the attributes of their elements.
//
// The attribute-name table here is the writer's: the reader maps a text back to the lowest
// code of its kind's range, so a name read and written back keeps its text even where codes
// share one ("Width", "FillColor", ...).
#include "engine/editing/CXPLAnimationEditors.h"

#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <new>

namespace {

// Edits an animation and its list of operations in place and writes both as XML attributes and
// child elements. The editors hold no copy of the data: setters store into the target object and
// then call OnChange, and Write reads the same fields back. The animation's Write puts out its own
// attributes, then opens one element per operation and hands it to that operation's editor, which
// adds the shared attributes first and those of its kind after. Several setters store values
// unchecked, so a bad trigger or a lacking target value surfaces as an error code at writing time.
const wchar_t* const kAnAttrNames[] = {
    L"_Offset", L"Alpha", L"Size", L"HScale", L"Width", L"Width", L"MapUnit", L"StartPoint",
    L"EndPoint", L"MapUnit", L"Eccentricity", L"Angle", L"Ellipse[0].Center",
    L"Ellipse[1].Center", L"Ellipse[0].Radius", L"Ellipse[1].Radius", L"Point[0].Pos",
    L"Point[1].Pos", L"Point[2].Pos", L"Width", L"Height", L"ViewportOrg", L"XStep", L"YStep",
    L"UnitWidth", L"UnitHeight", L"Width", L"Height",
    // 29..39: colours
    L"FillColor", L"StrokeColor", L"FillColor", L"StrokeColor", L"StartColor", L"EndColor",
    L"Ellipse[0].Color", L"Ellipse[1].Color", L"Point[0].Color", L"Point[1].Color",
    L"Point[2].Color",
    // 40..53: flags and keywords, only set
    L"Invisible", L"Stroke", L"Fill", L"ReadDirection", L"CharDirection", L"Stroke", L"Fill",
    L"Rule", L"MapType", L"Extend", L"MapType", L"Ellipse[0].Extend", L"Ellipse[1].Extend",
    L"ReflectMethod"};
// Codes are 1-based indexes into the table, so a new name in the middle would shift the codes
// after it and the ranges given to the editor constructors.
static_assert(sizeof(kAnAttrNames) / sizeof(kAnAttrNames[0]) == 53, "one name per code");

constexpr double kAnEpsilon = 0.0001;

// The bounds are exclusive: 0.00005 counts as default and is left out, 0.0001 and -1 are written.
// An indefinite value is never default, whatever number stands beside it.
bool AnAtDefault(double value, bool indefinite) {
  return !indefinite && value > -kAnEpsilon && value < kAnEpsilon;
}

// Returns 0 both when the attribute was written and when it was left out, so callers can treat
// non-zero as failure. An indefinite time is written even if its number is 0.
long AnWriteClock(IEosXMLSAXWriter* w, long site, const wchar_t* name, const DK_CLOCKTIME& t) {
  if (AnAtDefault(t.time, t.indefinite)) return 0;
  CUnicodeString text;
  ClockTime2Str(t, text);
  return XMLWriteAttributeStep(w, site, name, text);
}

long AnWriteText(IEosXMLSAXWriter* w, long site, const wchar_t* name, const CUnicodeString& text) {
  return text.IsEmpty() ? 0 : XMLWriteAttributeStep(w, site, name, text);
}

// Null marks a kind that has no element; the animation's Write skips such operations rather than
// failing.
const wchar_t* AnOpElementName(int kind) {
  switch (kind) {
    case XPL_ANIMOP_SIMPLE: return L"SimpleAnimation";
    case XPL_ANIMOP_SET: return L"SetAnimation";
    case XPL_ANIMOP_MOTION: return L"MotionAnimation";
    case XPL_ANIMOP_COLOR: return L"ColorAnimation";
    default: return nullptr;
  }
}

// The kind's editor id.
struct AnKindIds {
  XEK_IID editor;
};
// Kinds outside the four get -1 as their id, and QueryInterface passes -1 as the kind when there
// is no target, so both cases end in the default branch.
AnKindIds AnIdsOf(int kind) {
  switch (kind) {
    case XPL_ANIMOP_SIMPLE:
      return {XEK_IID_IXEKSimpleAnimationOpEditor};
    case XPL_ANIMOP_SET:
      return {XEK_IID_IXEKSetAnimationOpEditor};
    case XPL_ANIMOP_MOTION:
      return {XEK_IID_IXEKMotionAnimationOpEditor};
    case XPL_ANIMOP_COLOR:
      return {XEK_IID_IXEKColorAnimationOpEditor};
    default: return {static_cast<XEK_IID>(-1)};
  }
}

}  // namespace

// ---- Animations

void* CXPLAnimationEditor::QueryInterface(XEK_IID id) {
  // The cast before the conversion to void* matters: with several base classes the interface part
  // lies at another address than the object, and the caller casts the void* straight back to the
  // interface.
  if (id == XEK_IID_IXEKAnimationEditor) return static_cast<IXEKAnimationEditor*>(this);
  if (!GetTarget()) return nullptr;
  if (id == XEK_IID_IXEKAnimation) return static_cast<IXEKAnimation*>(Animation());
  return GetTarget()->QueryInterface(id);
}

long CXPLAnimationEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                          const __XPLPAGEMOVEVAR& var) {
  CXPLAnimation* animation = Animation();
  if (animation->m_pRefIDs) {
    // Ids are replaced in place, so the number of targets and their order stay the same.
    for (long& id : *animation->m_pRefIDs) id = param.GetNewID(id);
  }
  for (const auto& op : animation->m_pOps) {
    if (!op) continue;
    if (CXPLEditorObject* editor = op->GetEditorObj()) {
      // An operation with an editor is moved through it, which lets the editor do its own part;
      // one without gets the new context set directly. The first error ends the loop, and the base
      // class step is then not reached.
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
    } else {
      op->SetParserContext(param.m_pTargetContext);
    }
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLAnimationEditor::SetRefIDList(const long* ids, unsigned count) {
  if (!ids || count == 0) return DKR_INVALIDARG;
  CXPLAnimation* animation = Animation();
  try {
    // The vector is made on first use, so a null m_pRefIDs means no list was set. Allocation
    // failures are turned into a return code here, and OnChange is not called for them.
    if (!animation->m_pRefIDs) animation->m_pRefIDs.reset(new std::vector<long>());
    animation->m_pRefIDs->assign(ids, ids + count);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

void CXPLAnimationEditor::ClearRefIDList() {
  // The list is dropped altogether, not just emptied, which returns the animation to the state
  // tested here; Write refuses an animation without targets.
  if (!Animation()->m_pRefIDs) return;
  Animation()->m_pRefIDs.reset();
  OnChange();
}

void CXPLAnimationEditor::SetTrigger(DK_ANIMTRIGGER_TYPE trigger) {
  Animation()->m_nTrigger = trigger;
  OnChange();
}

// The list owns its operations, so erasing one destroys it and pointers handed out by the Add
// methods for it go stale. Later operations move down by one index.
long CXPLAnimationEditor::RemoveAnimationOpByIndex(unsigned index) {
  auto& ops = Animation()->m_pOps;
  if (index >= ops.size()) return DKR_INVALIDARG;
  ops.erase(ops.begin() + index);
  OnChange();
  return 0;
}

// Destroys the operations and sends the change notice even if the list was already empty.
long CXPLAnimationEditor::ClearAnimationOp() {
  Animation()->m_pOps.clear();
  OnChange();
  return 0;
}

// The second index is the operation's final place, counted after its removal. With A, B, C, D,
// moving 0 to 2 first leaves B, C, D and then gives B, C, A, D.
long CXPLAnimationEditor::MoveAnimationOp(unsigned from, unsigned to) {
  auto& ops = Animation()->m_pOps;
  // An emptied list counts as none, as for a list that was never made.
  if (ops.empty()) return XPLR_ANED_MOVEOP;
  if (from >= ops.size() || to >= ops.size() || from == to) return DKR_INVALIDARG;
  // Ownership is taken out first, so the erase destroys only an empty pointer. The insert needs no
  // new memory, because the erase has just freed a slot.
  std::unique_ptr<CXPLBaseAnimationOp> moved = std::move(ops[from]);
  ops.erase(ops.begin() + from);
  ops.insert(ops.begin() + to, std::move(moved));
  OnChange();
  return 0;
}

// Takes ownership and returns a borrowed pointer, which stays valid until the operation is
// removed. A null argument, meaning the caller's allocation failed, gives null without a notice.
CXPLBaseAnimationOp* CXPLAnimationEditor::Append(std::unique_ptr<CXPLBaseAnimationOp> op) {
  if (!op) return nullptr;
  op->SetParent(Animation());
  // The raw pointer must be read before the move, which leaves op empty. If push_back throws, the
  // operation is still owned by op and is destroyed on return.
  CXPLBaseAnimationOp* made = op.get();
  try {
    Animation()->m_pOps.push_back(std::move(op));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  OnChange();
  return made;
}

// Allocation does not throw, and Append passes a null through, so the cast back to the concrete
// class yields either the new object or null.
#define XPL_ADD_ANIMOP(Method, Class)                                                    \
  Class* CXPLAnimationEditor::Method() {                                                 \
    return static_cast<Class*>(                                                          \
        Append(std::unique_ptr<CXPLBaseAnimationOp>(new (std::nothrow) Class())));       \
  }
XPL_ADD_ANIMOP(AddSimpleAnimation, CXPLSimpleAnimationOp)
XPL_ADD_ANIMOP(AddSetAnimation, CXPLSetAnimationOp)
XPL_ADD_ANIMOP(AddColorAnimation, CXPLColorAnimationOp)
#undef XPL_ADD_ANIMOP

CXPLMotionAnimationOp* CXPLAnimationEditor::AddMotionAnimation() {
  // The rotation is set before Append, so the change notice goes out with the operation already
  // complete. Write puts out no rotation attribute for type 0.
  std::unique_ptr<CXPLMotionAnimationOp> op(new (std::nothrow) CXPLMotionAnimationOp());
  // A motion made here starts without rotation; a parsed one without "RotateType" is fixed.
  if (op) op->m_nRotate = 0;
  return static_cast<CXPLMotionAnimationOp*>(Append(std::move(op)));
}

// Attributes go out before the first child element, as a start tag can no longer take them once a
// child is open. Checks are made along the way, so a failure can leave part of the output behind:
// a bad trigger is found after "RefIDList" is written.
long CXPLAnimationEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  CXPLAnimation* animation = Animation();
  if (animation->GetRefIDCount() == 0) return XPLR_ANED_NOTARGETS;
  CUnicodeString ids;
  IDListToArray(*animation->m_pRefIDs, ids);
  if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_REFIDS, L"RefIDList", ids)) return rc;

  static const wchar_t* const kTriggers[] = {L"Click", L"Sequence", L"Parallel"};
  static const long kTriggerSites[] = {XPLR_ANED_TRIGGER_CLICK, XPLR_ANED_TRIGGER_SEQUENCE,
                                       XPLR_ANED_TRIGGER_PARALLEL};
  const DK_ANIMTRIGGER_TYPE trigger = animation->m_nTrigger;
  // This check guards both table lookups below, which use trigger - 1: trigger 2 picks index 1,
  // "Sequence", together with its own error site.
  if (trigger < 1 || trigger > 3) return XPLR_ANED_TRIGGER_BAD;
  if (long rc = XMLWriteAttributeStep(w, kTriggerSites[trigger - 1], L"Trigger",
                                      CUnicodeString(kTriggers[trigger - 1])))
    return rc;

  if (animation->GetAnimationOpCount() == 0) return XPLR_ANED_NOOPS;
  // Tells a list whose operations were all skipped as null or of an unnamed kind from one that
  // produced output; the former ends in XPLR_ANED_NOOPWRITTEN.
  bool written = false;
  for (const auto& op : animation->m_pOps) {
    const wchar_t* element = op ? AnOpElementName(op->GetAnimOpType()) : nullptr;
    if (!element) continue;
    if (long rc = w->WriteStartElement(element)) return DKSiteCode(rc, XPLR_ANED_OP_START);
    // The editor comes back as the general editor type, so its kind is checked at run time. A
    // missing editor and one of another type are both reported as out of memory.
    auto* editor = dynamic_cast<CXPLBaseAnimationOpEditor*>(op->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->Write(w, subset, version)) return DKSiteCode(rc, XPLR_ANED_OP_WRITE);
    if (long rc = w->WriteEndElement(element)) return DKSiteCode(rc, XPLR_ANED_OP_END);
    written = true;
  }
  if (written) return 0;
  return XPLR_ANED_NOOPWRITTEN;
}

// ---- Operations

void* CXPLBaseAnimationOpEditor::QueryInterface(XEK_IID id) {
  // The id is chosen by the operation's kind but the interface by the editor's class. The two
  // agree because XPLMakeAnimationOpEditor picks the class from the same kind.
  const AnKindIds ids = AnIdsOf(GetTarget() ? Op()->GetAnimOpType() : -1);
  if (id == ids.editor) return KindInterface();
  if (id == XEK_IID_IXEKBaseAnimationOpEditor)
    return static_cast<IXEKBaseAnimationOpEditor*>(this);
  if (!GetTarget()) return nullptr;
  // The operation's own answer: its kind's read interface, or its base one.
  return GetTarget()->QueryInterface(id);
}

// The generated setters store without a range check and send a notice on each call, even when the
// value is unchanged.
#define XPL_OP_SETTER(Method, Type, Field) \
  void CXPLBaseAnimationOpEditor::Method(Type value) { \
    Op()->Field = value;                               \
    OnChange();                                        \
  }
XPL_OP_SETTER(SetBegin, const DK_CLOCKTIME&, m_begin)
XPL_OP_SETTER(SetEnd, const DK_CLOCKTIME&, m_end)
XPL_OP_SETTER(SetDuration, const DK_CLOCKTIME&, m_duration)
XPL_OP_SETTER(SetRepeatDuration, const DK_CLOCKTIME&, m_repeatDuration)
XPL_OP_SETTER(SetRepeatCount, const DK_REPEATCOUNT&, m_repeatCount)
XPL_OP_SETTER(SetFill, DK_ANIMFILL_TYPE, m_nFill)
XPL_OP_SETTER(SetAdditive, DK_ANIMADDITIVE_TYPE, m_nAdditive)
XPL_OP_SETTER(SetAccumulate, DK_ANIMACCUM_TYPE, m_nAccumulate)
#undef XPL_OP_SETTER

void CXPLBaseAnimationOpEditor::SetFrom(const wchar_t* text) {
  Op()->m_strFrom = CUnicodeString(text ? text : L"");
  OnChange();
}

// Leaves "By" untouched, just as SetBy leaves "To" untouched. When both hold text, "To" is the one
// written, so a "By" set later has no effect on the output until "To" is empty.
void CXPLBaseAnimationOpEditor::SetTo(const wchar_t* text) {
  Op()->m_strTo = CUnicodeString(text ? text : L"");
  OnChange();
}

void CXPLBaseAnimationOpEditor::SetBy(const wchar_t* text) {
  Op()->m_strBy = CUnicodeString(text ? text : L"");
  OnChange();
}

// Expects the operation's element to be open already. "From" is written before the check for a
// target value, so XPLR_ANED_NOTOORBY can follow output that has already gone out.
long CXPLBaseAnimationOpEditor::WriteBaseAttributes(IEosXMLSAXWriter* w, KTVF_SUBSET,
                                                    KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  const CXPLBaseAnimationOp* op = Op();
  if (long rc = AnWriteText(w, XPLR_ANED_FROM, L"From", op->m_strFrom)) return rc;
  if (!op->m_strTo.IsEmpty()) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_TO, L"To", op->m_strTo)) return rc;
  } else if (!op->m_strBy.IsEmpty()) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_BY, L"By", op->m_strBy)) return rc;
  } else if (RequireToOrBy()) {
    return XPLR_ANED_NOTOORBY;
  }
  if (long rc = AnWriteClock(w, XPLR_ANED_BEGIN, L"Begin", op->m_begin)) return rc;
  if (long rc = AnWriteClock(w, XPLR_ANED_END, L"End", op->m_end)) return rc;
  if (long rc = AnWriteClock(w, XPLR_ANED_DURATION, L"Duration", op->m_duration)) return rc;
  // Only a count near 0 is left out; a count of 1 is written, as is an indefinite one.
  if (!AnAtDefault(op->m_repeatCount.count, op->m_repeatCount.indefinite)) {
    CUnicodeString text;
    RepeatCount2Str(op->m_repeatCount, text);
    if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_REPEATCOUNT, L"RepeatCount", text)) return rc;
  }
  if (long rc = AnWriteClock(w, XPLR_ANED_REPEATDURATION, L"RepeatDuration", op->m_repeatDuration))
    return rc;
  const CUnicodeString sum(L"Sum");
  if (op->m_nFill != 0) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_FILL, L"Fill", CUnicodeString(L"Freeze")))
      return rc;
  }
  if (op->m_nAdditive != 0) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_ADDITIVE, L"Additive", sum)) return rc;
  }
  if (op->m_nAccumulate != 0) {
    if (long rc = XMLWriteAttributeStep(w, XPLR_ANED_ACCUMULATE, L"Accumulate", sum)) return rc;
  }
  return 0;
}

const wchar_t* CXPLAttrAnimationOpEditor::AttrNameText(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code) {
  return code >= 1 && code <= 53 ? kAnAttrNames[code - 1] : nullptr;
}

// The kind's range also keeps the table index in bounds, so it must stay within 1 to 53. A colour
// editor refuses 28 and takes 29, which reads index 28, "FillColor". Only the text is kept: 29 and
// 31 store the same name and cannot be told apart afterwards.
long CXPLAttrAnimationOpEditor::StoreAttrName(DK_ANM_ANIMATIOIN_ATTRNAME_TYPE code) {
  if (code < m_kind.first || code > m_kind.last) return DKR_INVALIDARG;
  static_cast<CXPLAttrAnimationOp*>(GetTarget())->m_strAttrName =
      CUnicodeString(kAnAttrNames[code - 1]);
  OnChange();
  return 0;
}

// The shared attributes come first, and their failure is reported under the kind's own site. An
// unset name is noticed only after them.
long CXPLAttrAnimationOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                      KTVF_VERSION version) {
  if (long rc = WriteBaseAttributes(w, subset, version)) return DKSiteCode(rc, m_kind.baseSite);
  const CUnicodeString& name = static_cast<CXPLAttrAnimationOp*>(GetTarget())->m_strAttrName;
  if (name.IsEmpty()) return XPLR_ANED_NOATTRNAME;
  return XMLWriteAttributeStep(w, m_kind.attrSite, L"AttributeName", name);
}

CXPLSimpleAnimationOpEditor::CXPLSimpleAnimationOpEditor(CXPLObject* op)
    : CXPLAttrAnimationOpEditor(op, {1, 28, XPLR_ANED_SIMPLE_BASE, XPLR_ANED_SIMPLE_ATTR}) {}

CXPLSetAnimationOpEditor::CXPLSetAnimationOpEditor(CXPLObject* op)
    : CXPLAttrAnimationOpEditor(op, {1, 53, XPLR_ANED_SET_BASE, XPLR_ANED_SET_ATTR}) {}

CXPLColorAnimationOpEditor::CXPLColorAnimationOpEditor(CXPLObject* op)
    : CXPLAttrAnimationOpEditor(op, {29, 39, XPLR_ANED_COLOR_BASE, XPLR_ANED_COLOR_ATTR}) {}

void CXPLMotionAnimationOpEditor::SetPath(const wchar_t* path) {
  Motion()->m_strPath = CUnicodeString(path ? path : L"");
  OnChange();
}

void CXPLMotionAnimationOpEditor::SetRotateType(DK_MOTIONANIMROTATE_TYPE type) {
  Motion()->m_nRotate = type;
  OnChange();
}

// Does not switch the rotation type: the angle is stored in m_dOrigin and reaches the output only
// while the type is 3.
void CXPLMotionAnimationOpEditor::SetRotateAngle(double degrees) {
  Motion()->m_dOrigin = degrees;
  OnChange();
}

long CXPLMotionAnimationOpEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                        KTVF_VERSION version) {
  if (long rc = WriteBaseAttributes(w, subset, version))
    return DKSiteCode(rc, XPLR_ANED_MOTION_BASE);
  const CXPLMotionAnimationOp* op = Motion();
  if (long rc = AnWriteText(w, XPLR_ANED_MOTION_PATH, L"Path", op->m_strPath)) return rc;
  switch (op->m_nRotate) {
    case 1:
      return XMLWriteAttributeStep(w, XPLR_ANED_MOTION_AUTO, L"RotateType",
                                   CUnicodeString(L"Auto"));
    case 2:
      return XMLWriteAttributeStep(w, XPLR_ANED_MOTION_AUTOREVERSE, L"RotateType",
                                   CUnicodeString(L"AutoReverse"));
    case 3:
      // An angle within 0.0001 of 0 writes nothing and still succeeds, while 45 gives
      // "RotateAngle". No "RotateType" is written for a fixed angle.
      if (AnAtDefault(op->m_dOrigin, false)) return 0;
      return XMLWriteAttributeStep(w, XPLR_ANED_MOTION_ANGLE, L"RotateAngle", op->m_dOrigin);
    default:
      return 0;
  }
}

// ---- Makers

CXPLEditorObject* XPLMakeAnimationEditor(CXPLObject* target) {
  return new (std::nothrow) CXPLAnimationEditor(target);
}

CXPLEditorObject* XPLMakeAnimationOpEditor(CXPLObject* target) {
  // A null target or one that is not an operation becomes kind -1 and gets the plain editor, as an
  // unknown kind does. The class chosen here is what makes the unchecked casts of the target in
  // the operation editors valid.
  auto* op = dynamic_cast<CXPLBaseAnimationOp*>(target);
  switch (op ? op->GetAnimOpType() : -1) {
    case XPL_ANIMOP_SIMPLE: return new (std::nothrow) CXPLSimpleAnimationOpEditor(target);
    case XPL_ANIMOP_SET: return new (std::nothrow) CXPLSetAnimationOpEditor(target);
    case XPL_ANIMOP_MOTION: return new (std::nothrow) CXPLMotionAnimationOpEditor(target);
    case XPL_ANIMOP_COLOR: return new (std::nothrow) CXPLColorAnimationOpEditor(target);
    default: return new (std::nothrow) CXPLEditorObject(target);
  }
}
