// The public interfaces list their operations in their tables' order: a caller built against
// the table finds each operation in its slot. A pointer to a virtual member names the slot it
// calls through (the Itanium C++ ABI, which GCC and clang use on Linux: one plus the slot's
// byte offset in the table), so each operation's slot is read from it and compared with its
// place in the table: slot 0 QueryInterface, 1 and 2 the destructors, the operations from 3.
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/structure/IXEKStructureDoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

/// The slot a pointer to a virtual member calls through; -1 for one that is not virtual.
template <typename M>
long Slot(M member) {
  // Mirrors the two words of an Itanium member pointer, so the bytes copied in below can be read
  // as plain integers. The order of the fields matters: the function word comes first, the
  // adjustment second.
  struct Representation {
    // For a virtual member this holds one plus the byte offset in the table; for a non-virtual
    // member it holds the function's address. The low bit tells the two apart, which relies on
    // function addresses being even.
    uintptr_t ptr;
    // The shift applied to the object pointer before the call. It is not read here, so the slot
    // returned counts within the table that is reached after that shift.
    ptrdiff_t adjust;
  } rep;
  // Stops the build on an ABI whose member pointers have another size, where the copy below would
  // read past the pointer or leave part of it out.
  static_assert(sizeof(M) == sizeof(Representation), "an Itanium member pointer");
  // The language has no cast from a member pointer to an integer, so the bytes are copied. Copying
  // also avoids reading the pointer through an unrelated type.
  std::memcpy(&rep, &member, sizeof rep);
  // With 8-byte pointers, a word of 1 gives (1 - 1) / 8 = slot 0, and a word of 25 gives 24 / 8 =
  // slot 3. An even word is a function address and gives -1, which can match no expected slot, so
  // an operation that stops being virtual fails its row.
  return (rep.ptr & 1) ? static_cast<long>((rep.ptr - 1) / sizeof(void*)) : -1;
}

// One row of a table under test. It carries the slot measured from the interface; the expected
// slot is not stored, because it follows from the row's position in the list.
struct Op {
  // Shown when the row fails. It comes from the stringized macro argument, so it is a literal that
  // needs no owner. Overloads share one name, and the slot numbers in the message tell them apart.
  const char* name;
  // The result of Slot for the chosen overload, or -1 if that member is not virtual.
  long slot;
};

/// Each operation in its table's order sits in the next slot after the destructors.
void ExpectTableOrder(const char* face, const std::vector<Op>& ops) {
  // Adds the interface's name to each failure below, since names such as GetAttrName or
  // CreateActions occur in more than one table.
  SCOPED_TRACE(face);
  // Row 0 must sit in slot 3, row 1 in slot 4 and so on. The check goes on after a mismatch, so an
  // operation inserted in the middle of an interface makes that row and the ones after it fail,
  // and the first name reported marks the place. An operation added after the last row is not
  // noticed, because only listed rows are compared; a new operation needs its own row here.
  for (size_t i = 0; i < ops.size(); ++i)
    EXPECT_EQ(static_cast<long>(i) + 3, ops[i].slot) << ops[i].name;
}

// The cast to the full member type picks one overload; without it the address of an overloaded
// name is ambiguous. It also pins the signature: if a parameter, the return type or a const
// changes, the row no longer compiles. Commas within the parameter list are protected by its
// parentheses, but a type with a comma outside parentheses would be split into two macro
// arguments.
#define XEK_OP(Face, Name, Type) Op{#Name, Slot(static_cast<Type>(&Face::Name))}

// The longest of the tables. An interface declared in another order would still compile for its
// callers here, so the comparison of slots is what catches a moved line.
TEST(InterfaceSlots, StructureDoc) {
  using I = IXEKStructureDoc;
  // QueryInterface is checked apart from the list, since the list starts counting at slot 3. It
  // has to stay a single function: with an overload beside it, the template could not deduce which
  // one is meant.
  EXPECT_EQ(0, Slot(&I::QueryInterface));
  // Overloads take neighbouring slots in the order listed. IsEmpty is row 0 and slot 3, the two
  // Render rows are slots 4 and 5, and the four GetFlowPosition rows, at index 11 to 14, are slots
  // 14 to 17. Swapping two overloads in the interface would leave every name in place and still
  // send a caller to the wrong function, which is why each has a row with its own type.
  ExpectTableOrder(
      "IXEKStructureDoc",
      {
          XEK_OP(I, IsEmpty, bool (I::*)()),
          XEK_OP(I, Render, long (I::*)(const __DK_FLOWRENDEROPTION&, __DK_FLOWRENDERRESULT&)),
          XEK_OP(I, Render, long (I::*)(const __DK_FLOWRENDEROPTION2&, __DK_FLOWRENDERRESULT&)),
          XEK_OP(I, RenderRange,
                 long (I::*)(const __DK_FLOWRENDERRANGEOPTION&, __DK_FLOWRENDERRANGERESULT&)),
          XEK_OP(I, GetRowIndexByPos, long (I::*)(const __DK_POS&, int&)),
          XEK_OP(I, GetRowBounds, long (I::*)(int, __DK_BOX&, __DK_FLOWPOSITION&)),
          XEK_OP(I, GetRowElemInfo,
                 long (I::*)(int, __DK_BOX&, __DK_FLOWPOSITION&, unsigned&, __DK_FLOWELEMINFO*&)),
          XEK_OP(I, FreeRowElemInfo, void (I::*)(__DK_FLOWELEMINFO*)),
          XEK_OP(I, GetElemRects,
                 long (I::*)(const __DK_FLOWPOSITION&, const __DK_FLOWPOSITION&, __DK_BOX*&,
                             unsigned&)),
          XEK_OP(I, GetElemRects,
                 long (I::*)(const __DK_FLOWPOSITION&, const __DK_FLOWPOSITION&, int, __DK_BOX*&,
                             unsigned&)),
          XEK_OP(I, FreeElemRects, void (I::*)(__DK_BOX*)),
          XEK_OP(I, GetFlowPosition, long (I::*)(unsigned, __DK_FLOWPOSITION&)),
          XEK_OP(I, GetFlowPosition, long (I::*)(unsigned, const __DK_POS&, __DK_FLOWPOSITION&)),
          XEK_OP(I, GetFlowPosition, long (I::*)(unsigned, const wchar_t*, __DK_FLOWPOSITION&)),
          XEK_OP(I, GetFlowPosition,
                 long (I::*)(unsigned, const __DK_GREFELEMPOS&, __DK_FLOWPOSITION&)),
          XEK_OP(I, GetFixedPosition, long (I::*)(const __DK_FLOWPOSITION&, unsigned&, __DK_POS&)),
          XEK_OP(I, GetFixedPosition,
                 long (I::*)(const __DK_FLOWPOSITION&, unsigned&, __DK_GREFELEMPOS&)),
          XEK_OP(I, GetPreviousFlowPosition, long (I::*)(__DK_FLOWPOSITION&)),
          XEK_OP(I, GetNextFlowPosition, long (I::*)(__DK_FLOWPOSITION&)),
          XEK_OP(I, ReloadPageData, long (I::*)(unsigned)),
          XEK_OP(I, ReloadAllPageData, long (I::*)()),
          XEK_OP(I, GetSelectionPosition,
                 long (I::*)(const __DK_POS&, const __DK_POS&, __DK_FLOWPOSITION&,
                             __DK_FLOWPOSITION&)),
          XEK_OP(I, GetTextContent,
                 long (I::*)(const __DK_FLOWPOSITION&, const __DK_FLOWPOSITION&, const wchar_t*&,
                             unsigned&)),
          XEK_OP(I, FreeTextContent, void (I::*)(const wchar_t*)),
          XEK_OP(I, FindTextInParagraph,
                 long (I::*)(const __XEK_SEARCHOPTION&, __DK_FLOWPOSITION&,
                             const __XEK_FLOWSEARCHRESULT*&, unsigned&)),
          XEK_OP(I, FreeFindTextResult, void (I::*)(const __XEK_FLOWSEARCHRESULT*, unsigned)),
          XEK_OP(I, GetPageAsHTML, long (I::*)(unsigned, wchar_t*&)),
          XEK_OP(I, GetImageDataByID, long (I::*)(unsigned, long, double, __DKFILEINFO&)),
          XEK_OP(I, FreePageHTML, void (I::*)(wchar_t*)),
          XEK_OP(I, GetAllSectionInfo, long (I::*)(__DK_STRUCTSECTIONINFO*&, unsigned&)),
          XEK_OP(I, FreeSectionInfo, void (I::*)(__DK_STRUCTSECTIONINFO*)),
          XEK_OP(I, GetSectionAsHTML, long (I::*)(unsigned, wchar_t*&)),
          XEK_OP(I, FreeSectionHTML, void (I::*)(wchar_t*)),
          XEK_OP(I, GetRangeAsHTML,
                 long (I::*)(const __DK_FLOWPOSITION&, const __DK_FLOWPOSITION&, wchar_t*&)),
          XEK_OP(I, FreeRangeHTML, void (I::*)(wchar_t*)),
          XEK_OP(I, GetTextDelimiterOption, bool (I::*)() const),
          XEK_OP(I, SetTextDelimiterOption, void (I::*)(bool)),
          XEK_OP(I, GetStyleTable, IXEKStyleTable* (I::*)()),
          XEK_OP(I, GetStoryCount, unsigned (I::*)()),
          XEK_OP(I, GetStoryByIndex, IXEKStory* (I::*)(unsigned)),
          XEK_OP(I, GetFragmentCompByFlowPos,
                 IXEKFragmentComponent* (I::*)(const __DK_FLOWPOSITION&)),
      });
}

// Covers the page interface, where a wrong slot would be easy to miss: CreateActions and
// CreateTimeLine, for example, both take nothing and return a pointer.
TEST(InterfaceSlots, PageEditor) {
  using I = IXEKPageEditor;
  // Anchors the table: a virtual member declared ahead of QueryInterface would move it away from
  // slot 0 and shift the rows below as well.
  EXPECT_EQ(0, Slot(&I::QueryInterface));
  // The two ReplaceCharCode rows, at index 18 and 19, must be slots 21 and 22. They differ only in
  // the first parameter, a font pointer or a long, so the order of these two lines is part of what
  // is checked. EndBatchUpdate, the last row, is index 21 and slot 24.
  ExpectTableOrder(
      "IXEKPageEditor",
      {
          XEK_OP(I, SetPageBox, long (I::*)(XEK_PAGEBOX_TYPE, const __DK_BOX&)),
          XEK_OP(I, CreateActions, IXEKActions* (I::*)()),
          XEK_OP(I, RemoveActions, void (I::*)()),
          XEK_OP(I, CreateTimeLine, IXEKTimeLine* (I::*)()),
          XEK_OP(I, RemoveTimeLine, void (I::*)()),
          XEK_OP(I, AddBodyGraphicRef, long (I::*)(IXEKGraphicRef*&)),
          XEK_OP(I, AddGraphicRefToLayer, long (I::*)(XEK_LAYER_TYPE, IXEKGraphicRef*&)),
          XEK_OP(I, InsertBodyGraphicRef, long (I::*)(IXEKGraphicRef*&, IXEKGraphicRef*)),
          XEK_OP(I, InsertGraphicRefToLayer,
                 long (I::*)(XEK_LAYER_TYPE, IXEKGraphicRef*&, IXEKGraphicRef*)),
          XEK_OP(I, InsertGraphicRefToPageBlock,
                 long (I::*)(unsigned, long, IXEKGraphicRef*&, IXEKGraphicRef*)),
          XEK_OP(I, RemoveGraphicRefByID, long (I::*)(long, bool)),
          XEK_OP(I, DecomposeCGU, long (I::*)(IXEKGraphicRef*, IXEKGraphicRef**, unsigned)),
          XEK_OP(I, ComposeCGU, IXEKGraphicRef* (I::*)(IXEKGraphicRef* const*, unsigned)),
          XEK_OP(I, AddTemplatePage, long (I::*)(CXPLTemplatePage*)),
          XEK_OP(I, InsertTemplatePage, long (I::*)(unsigned, CXPLTemplatePage*)),
          XEK_OP(I, RemoveTemplatePageByIndex, long (I::*)(unsigned)),
          XEK_OP(I, ClearTemplatePage, void (I::*)()),
          XEK_OP(I, MoveTemplatePage, long (I::*)(unsigned, unsigned)),
          XEK_OP(I, ReplaceCharCode, long (I::*)(CXPLFont*, unsigned long, unsigned long)),
          XEK_OP(I, ReplaceCharCode, long (I::*)(long, unsigned long, unsigned long)),
          XEK_OP(I, Rotate, long (I::*)(double)),
          XEK_OP(I, EndBatchUpdate, void (I::*)()),
      });
}

// Covers the document interface, the one with the most overloaded names: Save, InsertPage,
// CombinePage and RemovePage have two or three forms each.
TEST(InterfaceSlots, DocumentEditor) {
  using I = IXEKDocumentEditor;
  // Compared on its own because the rows start after the destructors.
  EXPECT_EQ(0, Slot(&I::QueryInterface));
  // The three Save rows are slots 3, 4 and 5, the three InsertPage rows 17, 18 and 19, the
  // CombinePage rows 20 and 21, and the RemovePage rows 22 and 23. A new overload placed beside
  // its namesakes would shift the slots after it, so it would break callers built against the old
  // table.
  ExpectTableOrder(
      "IXEKDocumentEditor",
      {
          XEK_OP(I, Save, long (I::*)(bool)),
          XEK_OP(I, Save, long (I::*)(bool, IDKCBFileSave*)),
          XEK_OP(I, Save, long (I::*)(bool, bool, IDKCBFileSave*)),
          XEK_OP(I, AddSignature, long (I::*)(XEK_SIGNATURE_TYPE, void*, bool&, IXEKGraphicUnit*)),
          XEK_OP(I, CreateOutlines, IXEKOutlines* (I::*)()),
          XEK_OP(I, RemoveOutlines, long (I::*)()),
          XEK_OP(I, CreateActions, IXEKActions* (I::*)()),
          XEK_OP(I, RemoveActions, long (I::*)()),
          XEK_OP(I, CreateForms, IXEKForms* (I::*)()),
          XEK_OP(I, RemoveForms, long (I::*)()),
          XEK_OP(I, CreateStructureDoc, IXEKStructureDoc* (I::*)()),
          XEK_OP(I, RemoveStructureDoc, long (I::*)()),
          XEK_OP(I, SetPageBox, long (I::*)(XEK_PAGEBOX_TYPE, const __DK_BOX&)),
          XEK_OP(I, SetPageEditOption, long (I::*)(const __XEK_PAGEEDITOROPTION&)),
          XEK_OP(I, InsertPage, long (I::*)(unsigned, CXPLObject*, CXPLObject*&)),
          XEK_OP(I, InsertPage, long (I::*)(unsigned, const wchar_t*, unsigned, unsigned)),
          XEK_OP(I, InsertPage, long (I::*)(unsigned, const __XEKINSERTPAGEPARAM&)),
          XEK_OP(I, CombinePage, long (I::*)(unsigned, const wchar_t*, unsigned,
                                             DK_PAGE_COMBINE_TYPE)),
          XEK_OP(I, CombinePage, long (I::*)(unsigned, unsigned, const __XEKCOMBINEPAGEPARAM&)),
          XEK_OP(I, RemovePage, long (I::*)(unsigned)),
          XEK_OP(I, RemovePage, long (I::*)(unsigned, unsigned)),
          XEK_OP(I, AddTemplatePage, long (I::*)(CXPLObject*&)),
          XEK_OP(I, SetDefaultReadingMode, long (I::*)(XEK_READINGMODE_TYPE)),
          XEK_OP(I, AddReadingMode, long (I::*)(const XEK_READINGMODE&)),
          XEK_OP(I, SetReadingMode, long (I::*)(unsigned, const XEK_READINGMODE&)),
          XEK_OP(I, RemoveReadingModeByIndex, long (I::*)(unsigned)),
          XEK_OP(I, SetPageSectionByIndex, long (I::*)(unsigned, const __XPL_PAGESECTION&)),
          XEK_OP(I, InsertPageSection, long (I::*)(unsigned, const __XPL_PAGESECTION&)),
          XEK_OP(I, AddPageSection, long (I::*)(const __XPL_PAGESECTION&)),
          XEK_OP(I, RemovePageSectionByIndex, long (I::*)(unsigned)),
          XEK_OP(I, ClearPageSection, long (I::*)()),
          XEK_OP(I, MovePageSection, long (I::*)(unsigned, unsigned)),
          XEK_OP(I, SetExtensionPartByID, long (I::*)(const __DK_EXTENSION_PART&)),
          XEK_OP(I, RemoveExtensionPartByIndex, long (I::*)(unsigned)),
          XEK_OP(I, RemoveExtensionPartByID, long (I::*)(const wchar_t*)),
          XEK_OP(I, CloneGraphicRef, IXEKGraphicRef* (I::*)(unsigned, IXEKGraphicRef*, unsigned)),
          XEK_OP(I, MoveGraphicRef, IXEKGraphicRef* (I::*)(unsigned, IXEKGraphicRef*, unsigned)),
      });
}

// Two small interfaces share this test; each call below counts from slot 3 again, because each
// interface has its own table.
TEST(InterfaceSlots, ResourceEditors) {
  using R = IXEKResourceEditor;
  // AddBaseUnit in slot 3 also shows that exactly three entries precede it, though QueryInterface
  // itself is not compared here.
  ExpectTableOrder("IXEKResourceEditor",
                   {
                       XEK_OP(R, AddBaseUnit, IXEKBaseUnit* (R::*)(XEK_UNIT_TYPE)),
                       XEK_OP(R, AddGraphicUnit, IXEKGraphicUnit* (R::*)(XEK_UNIT_TYPE)),
                       XEK_OP(R, AddControl, IXEKControl* (R::*)(int)),
                       XEK_OP(R, RemoveUnitByID, long (R::*)(XEK_UNIT_TYPE, long)),
                   });
  using C = IXEKResourceCollectionEditor;
  // InsertResource comes before AddResource in the table, so the rows keep that order.
  ExpectTableOrder("IXEKResourceCollectionEditor",
                   {
                       XEK_OP(C, InsertResource, long (C::*)(unsigned, IXEKResource*&)),
                       XEK_OP(C, AddResource, long (C::*)(IXEKResource*&)),
                       XEK_OP(C, RemoveResourceByIndex, long (C::*)(unsigned)),
                   });
}

// Goes from the time line to its animations and then to the kinds of operation. The read-only
// getters are const members, and const is part of the type each row is cast to.
TEST(InterfaceSlots, TimeLineAnimationsAndTheirOperations) {
  using T = IXEKTimeLine;
  // The first two getters are const and the other four operations are not; a row with the wrong
  // constness does not compile.
  ExpectTableOrder(
      "IXEKTimeLine",
      {
          XEK_OP(T, GetAnimationCount, unsigned (T::*)() const),
          XEK_OP(T, GetAnimationByIndex, IXEKAnimation* (T::*)(unsigned) const),
          XEK_OP(T, GetSegmentCount, unsigned (T::*)()),
          XEK_OP(T, GetSegmentInfo, long (T::*)(unsigned, __XEK_TIMELINESEGINFO&)),
          XEK_OP(T, GetTimeRange, long (T::*)(__DK_ANIMRENDERINFO&, __DK_ANIMRENDERINFO&)),
          XEK_OP(T, GetAnimationTimeRange,
                 long (T::*)(IXEKAnimation*, __DK_ANIMRENDERINFO&, __DK_ANIMRENDERINFO&)),
      });
  using A = IXEKAnimation;
  // The enum return type in the GetTrigger row has to match the declaration exactly, as a member
  // pointer does not convert between an enum and an int result.
  ExpectTableOrder("IXEKAnimation",
                   {
                       XEK_OP(A, GetRefIDCount, unsigned (A::*)() const),
                       XEK_OP(A, GetRefIDByIndex, long (A::*)(unsigned) const),
                       XEK_OP(A, GetTrigger, DK_ANIMTRIGGER_TYPE (A::*)() const),
                       XEK_OP(A, GetAnimationOpCount, unsigned (A::*)() const),
                       XEK_OP(A, GetAnimationOpByIndex, IXEKBaseAnimationOp* (A::*)(unsigned) const),
                   });
  using B = IXEKBaseAnimationOp;
  // Twelve getters, slots 3 to 14. Several share a signature, such as GetFrom, GetTo and GetBy, so
  // a swap among them would compile and return the wrong text; the slot numbers catch it.
  ExpectTableOrder("IXEKBaseAnimationOp",
                   {
                       XEK_OP(B, GetAnimOpType, int (B::*)() const),
                       XEK_OP(B, GetFrom, const wchar_t* (B::*)() const),
                       XEK_OP(B, GetTo, const wchar_t* (B::*)() const),
                       XEK_OP(B, GetBy, const wchar_t* (B::*)() const),
                       XEK_OP(B, GetBegin, DK_CLOCKTIME (B::*)() const),
                       XEK_OP(B, GetEnd, DK_CLOCKTIME (B::*)() const),
                       XEK_OP(B, GetDuration, DK_CLOCKTIME (B::*)() const),
                       XEK_OP(B, GetRepeatCount, DK_REPEATCOUNT (B::*)() const),
                       XEK_OP(B, GetRepeatDuration, DK_CLOCKTIME (B::*)() const),
                       XEK_OP(B, GetFill, DK_ANIMFILL_TYPE (B::*)() const),
                       XEK_OP(B, GetAdditive, DK_ANIMADDITIVE_TYPE (B::*)() const),
                       XEK_OP(B, GetAccumulate, DK_ANIMACCUM_TYPE (B::*)() const),
                   });
  // The count starts at 3 again, not at 15 after the twelve getters of the base operation. The
  // table of a specific kind is therefore expected to hold its own operations directly after the
  // destructors, and the common getters are reached through the other interface.
  ExpectTableOrder("IXEKSimpleAnimationOp",
                   {
                       XEK_OP(IXEKSimpleAnimationOp, GetAttrName, int (IXEKSimpleAnimationOp::*)() const),
                       XEK_OP(IXEKSimpleAnimationOp, GetRawAttrName,
                              const wchar_t* (IXEKSimpleAnimationOp::*)() const),
                   });
  // Same two operations in the same slots as for the simple animation, but a separate interface
  // with a separate table, so it is compared separately.
  ExpectTableOrder("IXEKSetAnimationOp",
                   {
                       XEK_OP(IXEKSetAnimationOp, GetAttrName, int (IXEKSetAnimationOp::*)() const),
                       XEK_OP(IXEKSetAnimationOp, GetRawAttrName,
                              const wchar_t* (IXEKSetAnimationOp::*)() const),
                   });
  // The colour animation repeats the pair once more; a change to one of these three interfaces
  // does not show in the rows of the others.
  ExpectTableOrder("IXEKColorAnimationOp",
                   {
                       XEK_OP(IXEKColorAnimationOp, GetAttrName, int (IXEKColorAnimationOp::*)() const),
                       XEK_OP(IXEKColorAnimationOp, GetRawAttrName,
                              const wchar_t* (IXEKColorAnimationOp::*)() const),
                   });
  using M = IXEKMotionAnimationOp;
  // The motion animation has no attribute name. Its own three getters take slots 3, 4 and 5.
  ExpectTableOrder("IXEKMotionAnimationOp",
                   {
                       XEK_OP(M, GetPath, const wchar_t* (M::*)() const),
                       XEK_OP(M, GetRotateType, DK_MOTIONANIMROTATE_TYPE (M::*)() const),
                       XEK_OP(M, GetRotateAngle, double (M::*)() const),
                   });
}

#undef XEK_OP

}  // namespace
