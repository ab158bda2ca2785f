// Walks every model type, carrier and owner member the part parsers' plug-ins are instantiated
// for (the rows of XPLModelInstances.inc): each object is made by its factory, stored by its
// writer into a real owner and released, or cleaned up after an injected failure. A counting
// factory checks one Release or CleanUp per Create; the leak checker checks the rest.
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/XPL_TEXTCODE.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureTypes.h"
#include "engine/xml/parse/CXPLModelBindings.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_registered.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace {

// Runs one helper template per row of an included macro list, so that model types, value carriers
// and owner members all go through the same factory and writer calls. The order is Create, then
// WriteData, then Release if the parent took the object or CleanUp if it did not. Factories are
// wrapped to bump global counters, which the row test resets first and balances at the end. The
// other tests use bare factories or none, and cover two writers on one member, hooks to virtual
// methods, and interface queries.
struct Counts {
  int created = 0, released = 0, cleaned = 0;
};
// Global because each row makes and drops its own factory, while the balance is taken over all
// rows together.
Counts g_counts;

/// Counts what the wrapped factory hands out and takes back.
class CountingFactory : public CXPLObjectFactory {
 public:
  // Takes ownership of inner, so callers pass a factory fresh from new and do not delete it.
  explicit CountingFactory(CXPLObjectFactory* inner) : m_inner(inner) {}
  void* Create(void* parent) override {
    ++g_counts.created;
    return m_inner->Create(parent);
  }
  // The pointer is passed on by reference, so when the inner factory clears it the caller sees
  // null. A copy here would break the null checks in the helpers.
  void Release(void*& target) override {
    ++g_counts.released;
    m_inner->Release(target);
  }
  void CleanUp(void*& target) override {
    ++g_counts.cleaned;
    m_inner->CleanUp(target);
  }

 private:
  std::unique_ptr<CXPLObjectFactory> m_inner;
};

/// The class an owner row is tried on: itself, or a unit kind for an abstract base.
template <typename O>
struct Concrete {
  using type = O;
};
// The helpers build the owner with make_unique, which needs a class that can be constructed. The
// substitute must derive from the owner named in the row, or the member pointer would not convert
// to it.
template <>
struct Concrete<CXPLBaseUnit> {
  using type = CXPLText;
};
template <>
struct Concrete<CXPLGraphicUnit> {
  using type = CXPLPath;
};
template <>
struct Concrete<CXPLControl> {
  using type = CXPLButton;
};
template <>
struct Concrete<CXPLMedia> {
  using type = CXPLVideo;
};
template <>
struct Concrete<CXPLBaseAnimationOp> {
  using type = CXPLSimpleAnimationOp;
};
template <>
struct Concrete<CXPLAttrAnimationOp> {
  using type = CXPLSimpleAnimationOp;
};

// Counted on entry to each helper, so a row is included even if one of its checks fails later.
int g_rows = 0;

/// An object's answers: 0 itself, 27 and 36 nothing, every other answer the same when asked
/// again (editors are made once).
template <typename T>
void CheckInterfaces(T* object) {
  // Types outside the CXPLObject family have no interfaces to ask for; for them the body is
  // discarded at compile time.
  if constexpr (std::is_base_of<CXPLObject, T>::value) {
    // Converted to the base before the cast to void*, since the base part may lie at another
    // address than the whole object and void pointers compare by address alone.
    CXPLObject* base = object;
    EXPECT_EQ(static_cast<void*>(base), base->QueryInterface(XEK_IID_OBJECT));
    EXPECT_EQ(nullptr, base->QueryInterface(XEK_IID_IXEKColorSpace));
    EXPECT_EQ(nullptr, base->QueryInterface(XEK_IID_RESERVED_36));
    for (int id = 1; id < XEK_IID_COUNT; ++id) {
      void* first = base->QueryInterface(static_cast<XEK_IID>(id));
      EXPECT_EQ(first, base->QueryInterface(static_cast<XEK_IID>(id))) << id;
      // An editor answer must come from the object's one editor, so asking that editor directly
      // gives the same pointer. The test of first also keeps GetEditorObj from being used for
      // objects that gave no editor interface.
      if (first && id >= kXEKFirstEditorIID && id <= kXEKLastEditorIID) {
        EXPECT_EQ(first, base->GetEditorObj()->QueryInterface(static_cast<XEK_IID>(id))) << id;
      }
    }
  }
}

template <typename T>
void NewObject(const char* name) {
  SCOPED_TRACE(name);
  ++g_rows;
  CountingFactory factory(new CXPLNewObjectFactory<T>());
  void* object = factory.Create(nullptr);
  // ASSERT leaves just this helper, so the remaining rows are still served.
  ASSERT_NE(nullptr, object);
  // The cast from void* must name the exact type the factory created; going straight to a base
  // could give a wrong address.
  CheckInterfaces(static_cast<T*>(object));
  factory.CleanUp(object);
  EXPECT_EQ(nullptr, object);
  // Uses a bare factory because a second counted CleanUp for one Create would upset the final
  // balance.
  CXPLNewObjectFactory<T>().CleanUp(object);  // through the cleared pointer: nothing happens
}

template <typename T>
void TempObject(const char* name) {
  SCOPED_TRACE(name);
  ++g_rows;
  CountingFactory factory(new CXPLTempObjectFactory<T>());
  void* carrier = factory.Create(nullptr);
  ASSERT_NE(nullptr, carrier);
  factory.Release(carrier);  // the parent copied the value; the carrier goes either way
  EXPECT_EQ(nullptr, carrier);
}

template <typename O, typename T>
void MemberVar(const char* name, T O::*member) {
  SCOPED_TRACE(name);
  ++g_rows;
  using C = typename Concrete<O>::type;
  // A pointer to a member of a base converts implicitly to one of a derived class, so a row may
  // name the base while the test runs on a concrete class.
  T C::*slot = member;
  auto parent = std::make_unique<C>();
  CountingFactory factory(new CXPLMemberVarFactory<C, T>(slot));
  void* object = factory.Create(parent.get());
  // Nothing is allocated: the factory returns the address of the member inside the parent, so
  // Release and CleanUp must neither free nor clear it.
  EXPECT_EQ(static_cast<void*>(&(parent.get()->*slot)), object);
  factory.Release(object);
  EXPECT_EQ(static_cast<void*>(&(parent.get()->*slot)), object);  // the parent's own member
  // Asked for again so that the CleanUp below has a Create of its own: this row counts two
  // created, one released and one cleaned.
  object = factory.Create(parent.get());
  factory.CleanUp(object);  // a failed piece leaves the member where it is
  EXPECT_EQ(static_cast<void*>(&(parent.get()->*slot)), object);
}

// What a member holds, whether a raw pointer or a list through one (null until the first item)
// or an owner or a plain vector of them.
template <typename T>
T* Held(T* p) {
  return p;
}
template <typename T, typename D>
T* Held(const std::unique_ptr<T, D>& p) {
  return p.get();
}
// A list held through a pointer may still be null, which counts as empty.
template <typename E>
size_t Count(const std::vector<E>* list) {
  return list ? list->size() : 0;
}
template <typename E>
size_t Count(const std::vector<E>& list) {
  return list.size();
}
// Needs a list that exists and is not empty, so callers check Count first.
template <typename E>
auto Last(const std::vector<E>* list) {
  return Held(list->back());
}
template <typename E>
auto Last(const std::vector<E>& list) {
  return Held(list.back());
}

// Declared is deduced apart from O because &O::m has the type of the class that declares m, which
// may be a base of O. B is the type the member holds and T the type created, the same unless
// given.
template <typename O, typename B, typename T = B, typename M, typename Declared>
void MemberPtr(const char* name, M Declared::*member) {
  SCOPED_TRACE(name);
  ++g_rows;
  using C = typename Concrete<O>::type;
  M C::*slot = member;
  auto parent = std::make_unique<C>();
  CountingFactory factory(new CXPLNewObjectFactory<T>());
  std::unique_ptr<CXPLDataWriter> writer;
  // The branch is chosen at compile time, so only the writer that fits is instantiated. The plain
  // one takes its deleter from the member's own type, which keeps freeing consistent with how the
  // member holds its object.
  if constexpr (std::is_same<B, T>::value)
    writer.reset(new CXPLMemberVarDataWriter<C, B, typename XPLHeld<M>::deleter>(slot));
  else
    writer.reset(new CXPLBaseMemberVarDataWriter<C, B, T>(slot));

  void* first = factory.Create(parent.get());
  ASSERT_EQ(0, writer->WriteData(parent.get(), __DK_VARIANT::Object(first)));
  // Cast first to T, the type that was created, and only then up to B, because the step to a base
  // may shift the address.
  EXPECT_EQ(static_cast<B*>(static_cast<T*>(first)), Held(parent.get()->*slot));
  // Release, not CleanUp: the parent now holds the object, and disposing of it here would leave
  // the member pointing at freed memory.
  factory.Release(first);
  // Written again: the first object is freed and the later one stays.
  void* second = factory.Create(parent.get());
  ASSERT_EQ(0, writer->WriteData(parent.get(), __DK_VARIANT::Object(second)));
  EXPECT_EQ(static_cast<B*>(static_cast<T*>(second)), Held(parent.get()->*slot));
  factory.Release(second);
  // Injected failure: no parent to store into; the object is disposed of.
  void* lost = factory.Create(parent.get());
  EXPECT_EQ(DKR_INVALIDARG, writer->WriteData(nullptr, __DK_VARIANT::Object(lost)));
  // The failed write took no ownership, so the caller must dispose of the object. That makes three
  // created, two released and one cleaned for this row.
  factory.CleanUp(lost);
  EXPECT_EQ(nullptr, lost);
}

template <typename O, typename E, bool kPointer, typename T, typename L>
void MemberList(const char* name, L O::*member) {
  SCOPED_TRACE(name);
  ++g_rows;
  using C = typename Concrete<O>::type;
  L C::*slot = member;
  auto parent = std::make_unique<C>();
  std::unique_ptr<CXPLDataWriter> writer;
  std::unique_ptr<CountingFactory> factory;
  // Lists of pointers store the created object itself; lists of values get a copy from a temporary
  // carrier. The factory and writer must be chosen as a pair, or ownership would not match.
  if constexpr (kPointer) {
    factory.reset(new CountingFactory(new CXPLNewObjectFactory<T>()));
    if constexpr (std::is_same<E, T>::value)
      writer.reset(new CXPLMemPtrVectorDataWriter<C, E*>(slot));
    else
      writer.reset(new CXPLBaseVectorDataWriter<C, E, T>(slot));
  } else {
    factory.reset(new CountingFactory(new CXPLTempObjectFactory<E>()));
    writer.reset(new CXPLMemPtrVectorDataWriter<C, E>(slot));
  }
  EXPECT_EQ(0u, Count(parent.get()->*slot));
  // Two rounds are needed: the first may have to make the list, the second must append to it and
  // keep the earlier item.
  for (int i = 0; i < 2; ++i) {
    void* object = factory->Create(parent.get());
    ASSERT_EQ(0, writer->WriteData(parent.get(), __DK_VARIANT::Object(object)));
    ASSERT_EQ(static_cast<size_t>(i + 1), Count(parent.get()->*slot));
    // A value list holds copies, so there is no address to compare and only the count is checked.
    if constexpr (kPointer) {
      EXPECT_EQ(static_cast<E*>(static_cast<T*>(object)), Last(parent.get()->*slot));
    }
    factory->Release(object);
  }
  void* lost = factory->Create(parent.get());
  EXPECT_EQ(DKR_INVALIDARG, writer->WriteData(nullptr, __DK_VARIANT::Object(lost)));
  factory->CleanUp(lost);
  EXPECT_EQ(nullptr, lost);
  // The refused write must leave the list as it was, with its two items.
  EXPECT_EQ(2u, Count(parent.get()->*slot));
}

}  // namespace

TEST(XPLModelInstances, EveryRowIsServedAndEveryObjectDisposedOnce) {
  // The counters outlive a test, so they are cleared in case the test is run more than once in one
  // process.
  g_counts = Counts();
  g_rows = 0;
// Each macro ends in a semicolon because the list is included inside this function body and its
// rows become plain statements. The # operator turns the row's names into the trace text.
#define XPL_NEW_OBJECT(T) NewObject<T>(#T);
#define XPL_TEMP_OBJECT(T) TempObject<T>(#T);
#define XPL_MEMBER_VAR(O, T, m) MemberVar<O, T>(#O " " #m, &O::m);
#define XPL_MEMBER_PTR(O, T, m) MemberPtr<O, T>(#O " " #m, &O::m);
#define XPL_MEMBER_LIST(O, E, p, m, T) MemberList<O, E, p, T>(#O " " #m, &O::m);
#include "engine/schema/XPLModelInstances.inc"
#undef XPL_NEW_OBJECT
#undef XPL_TEMP_OBJECT
#undef XPL_MEMBER_VAR
#undef XPL_MEMBER_PTR
#undef XPL_MEMBER_LIST
  // Guards against a list that is cut short or expands to nothing, in which case the balance below
  // would hold trivially as 0 == 0.
  EXPECT_GT(g_rows, 400);
  EXPECT_GT(g_counts.created, 0);
  // Each helper balances by itself: one created for a new or temporary object, two for a member
  // variable, three for a member pointer or list. A total that is off means an object was ended
  // twice or not at all.
  EXPECT_EQ(g_counts.created, g_counts.released + g_counts.cleaned);
}

TEST(XPLModelInstances, AnImageWithBothDataFormsKeepsTheLaterOne) {
  // "ImageFile" and "ImageFileEx" fill the same member of an image's data.
  CXPLImage image;
  CXPLNewObjectFactory<CXPLImageFileData> fileFactory;
  CXPLNewObjectFactory<CXPLTinyImageData> tinyFactory;
  // Both writers point at the same base-typed member but differ in the derived type they expect,
  // which must match the factory that made the object.
  CXPLBaseMemberVarDataWriter<__CPX_IMAGEDATA, CXPLImageData, CXPLImageFileData> fileWriter(
      &__CPX_IMAGEDATA::m_pData);
  CXPLBaseMemberVarDataWriter<__CPX_IMAGEDATA, CXPLImageData, CXPLTinyImageData> tinyWriter(
      &__CPX_IMAGEDATA::m_pData);
  void* file = fileFactory.Create(&image.m_data);
  ASSERT_EQ(0, fileWriter.WriteData(&image.m_data, __DK_VARIANT::Object(file)));
  fileFactory.Release(file);
  void* tiny = tinyFactory.Create(&image.m_data);
  // Set before the write so that the object found at the end can be recognised by its value as
  // well as by its type.
  static_cast<CXPLTinyImageData*>(tiny)->m_nIndex = 4;
  ASSERT_EQ(0, tinyWriter.WriteData(&image.m_data, __DK_VARIANT::Object(tiny)));
  tinyFactory.Release(tiny);
  // The member is typed as the base, so the cast tells which kind is really held; it would give
  // null if the file data had stayed.
  auto* kept = dynamic_cast<CXPLTinyImageData*>(image.m_data.m_pData.get());
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(4, kept->m_nIndex);
}

TEST(XPLModelInstances, VirtualHooksReachTheOverrides) {
  struct Case {
    const char* name;
    std::function<long()> run;
    long rc;
    std::function<bool()> after;
  };
  // Declared first and so destroyed last: it outlives the objects below that are given it as
  // parent.
  CXPLText parent;
  CXPLForm form;
  CXPLLaunchActionOp launch;
  CXPLExtensionPart part;
  CXPLRadioGroup group;
  CXPLButton button;
  CXPLBaseUnitCollection collection;
  // The pointer names the base class method, yet a call through a pointer to a virtual method
  // still goes to the override of the object's real class. The cases show this by effects on the
  // derived class's own members or by its result codes.
  CXPLMemberFuncPtr<CXPLForm, CXPLObject> formHook(&CXPLObject::SetParent);
  CXPLMemberFuncPtr<CXPLLaunchActionOp, CXPLObject> launchHook(&CXPLObject::SetParent);
  CXPLMemberFuncPtr<CXPLExtensionPart, CXPLObject> partHook(&CXPLObject::SetParent);
  CXPLMemberFuncPtr<CXPLRadioGroup, CXPLBaseUnitCollection> groupHook(&CXPLControl::PostParse);
  CXPLMemberFuncPtr<CXPLButton, CXPLBaseUnitCollection> buttonHook(&CXPLControl::PostParse);
  // The hook's argument type is the base class, so the text is converted once here.
  CXPLObject* parentObject = &parent;
  // The radio group and button are tried as constructed, with nothing filled in, so the error code
  // is the proof that their own PostParse ran. A null object yields 1 instead of a call.
  const Case kCases[] = {
      {"form SetParent", [&] { return formHook.Execute(&form, parentObject); }, 0,
       [&] { return form.GetParent() == &parent && form.m_dataLoc.GetParent() == &form; }},
      {"launch SetParent", [&] { return launchHook.Execute(&launch, parentObject); }, 0,
       [&] { return launch.m_file.GetParent() == &launch; }},
      {"extension part SetParent", [&] { return partHook.Execute(&part, parentObject); }, 0,
       [&] { return part.GetParent() == &parent && part.m_data.GetParent() == &part; }},
      {"radio group PostParse", [&] { return groupHook.Execute(&group, &collection); },
       XPLR_CTRL_NORADIO, [] { return true; }},
      {"button PostParse", [&] { return buttonHook.Execute(&button, &collection); },
       XPLR_CTRL_BADSIZE, [] { return true; }},
      {"null object", [&] { return groupHook.Execute(nullptr, &collection); }, 1,
       [] { return true; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Must come before the check below, since after() looks at the state that run() leaves behind.
    EXPECT_EQ(c.rc, c.run());
    EXPECT_TRUE(c.after());
  }
}

// The three editor ids a text answers are three interfaces of its one editor.
TEST(XPLModelInstances, TextUnitInterfaces) {
  // Done before the text is first asked for its editor, and undone after the last query.
  XPLEditingInstall();
  CXPLText text;
  auto* editor = dynamic_cast<CXPLTextEditor*>(text.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  // The expected values are kept as void* taken from the interface pointers, because with several
  // bases each interface may have its own address within the object.
  struct Case { const char* name; XEK_IID id; void* expect; };
  const Case kCases[] = {
      {"text",                XEK_IID_IXEKText,              static_cast<IXEKText*>(&text)},
      {"graphic unit",        XEK_IID_IXEKGraphicUnit,       static_cast<IXEKGraphicUnit*>(&text)},
      {"base unit",           XEK_IID_IXEKBaseUnit,          static_cast<IXEKBaseUnit*>(&text)},
      {"text editor",         XEK_IID_IXEKTextEditor,        static_cast<IXEKTextEditor*>(editor)},
      {"graphic unit editor", XEK_IID_IXEKGraphicUnitEditor,
       static_cast<IXEKGraphicUnitEditor*>(editor)},
      {"base unit editor",    XEK_IID_IXEKBaseUnitEditor,
       static_cast<IXEKBaseUnitEditor*>(editor)},
      {"colour space",        XEK_IID_IXEKColorSpace,        nullptr},
      {"no interface",        XEK_IID_RESERVED_36,           nullptr},
      {"path",                XEK_IID_IXEKPath,              nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, text.QueryInterface(c.id));
  }
  // The editor answers as its text does.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, editor->QueryInterface(c.id));
  }
  // Even the plain object id gives the text, not the editor that was asked.
  EXPECT_EQ(static_cast<CXPLObject*>(&text), editor->QueryInterface(XEK_IID_OBJECT));
  XPLEditingUninstall();
}
