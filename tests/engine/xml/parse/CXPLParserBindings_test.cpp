// The bindings on their own and through an element: who owns an object after a parse or a
// failure, lists created at their first item, hooks on null objects, the shortcuts.
#include "engine/xml/parser/CXPLParserBindings.h"

#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Owns all three members through raw pointers, so a writer that stores an object here hands over
// the duty to free it.
struct Item {
  double* scale = nullptr;                  // optional attribute held by pointer
  std::vector<long>* refs = nullptr;        // list by value
  std::vector<CUnicodeString>* names = nullptr;
  // The two results let the hook test see whether the parent was passed on.
  long Post(Item* parent) { return parent ? 0 : 3; }
  ~Item() {
    delete scale;
    delete refs;
    delete names;
  }
};

// A single member takes over the very object it is given, while a list of values copies from it.
TEST(CXPLParserBindings, Writers) {
  Item item;
  double* value = new double(2.5);
  CXPLMemberVarDataWriter<Item, double> member(&Item::scale);
  // The refusal must leave the value with the caller, since the next call writes the same pointer.
  EXPECT_EQ(member.WriteData(nullptr, __DK_VARIANT::Object(value)), 5);
  EXPECT_EQ(member.WriteData(&item, __DK_VARIANT::Object(value)), 0);
  EXPECT_EQ(item.scale, value);  // the parent owns it now

  CXPLMemPtrVectorDataWriter<Item, long> list(&Item::refs);
  long id = 4;
  // A local variable can be written three times because the list stores copies. The refused write
  // before the loop must not create the list; the first accepted one does.
  EXPECT_EQ(list.WriteData(nullptr, __DK_VARIANT::Object(&id)), 5);
  EXPECT_EQ(item.refs, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.WriteData(&item, __DK_VARIANT::Object(&id)), 0);
  ASSERT_NE(item.refs, nullptr);
  EXPECT_EQ(item.refs->size(), 3u);
}

// A class whose listed base is not its first: the pointer to the object and to that base differ.
struct Pad {
  // The virtual table pointer and the field give this base a size, so Shape lies at an offset
  // inside Square.
  virtual ~Pad() = default;
  long pad = 7;
};
struct Shape {
  virtual ~Shape() = default;
  int sides = 0;
};
struct Square : Pad, Shape {
  // The value 4 is the mark of an intact object: reading sides through an unadjusted pointer would
  // look into Pad instead.
  Square() { sides = 4; }
};
struct Drawing {
  std::vector<Shape*>* shapes = nullptr;
  Shape* cover = nullptr;
  ~Drawing() {
    if (shapes)
      for (Shape* s : *shapes) delete s;
    delete shapes;
    delete cover;
  }
};

// Objects travel as void pointers to the Square. The writer has to cast back to Square first and
// only then convert to Shape, which moves the pointer; a direct cast from void would skip that
// step.
TEST(CXPLParserBindings, ObjectsHeldThroughASecondBaseArriveIntact) {
  Drawing drawing;
  CXPLNewObjectFactory<Square> make;
  CXPLBaseVectorDataWriter<Drawing, Shape, Square> list(&Drawing::shapes);
  CXPLBaseMemberVarDataWriter<Drawing, Shape, Square> cover(&Drawing::cover);
  void* square = make.Create(&drawing);
  ASSERT_EQ(list.WriteData(&drawing, __DK_VARIANT::Object(square)), 0);
  // For this factory Release gives the object up without freeing it: the list owns it now, and the
  // checks below still read it.
  make.Release(square);
  ASSERT_NE(drawing.shapes, nullptr);
  ASSERT_EQ(drawing.shapes->size(), 1u);
  EXPECT_EQ(drawing.shapes->front()->sides, 4);
  EXPECT_EQ(drawing.shapes->front(), static_cast<Shape*>(static_cast<Square*>(square)));
  for (int i = 0; i < 2; ++i) {  // written twice: the first is freed, the later one kept
    void* next = make.Create(&drawing);
    ASSERT_EQ(cover.WriteData(&drawing, __DK_VARIANT::Object(next)), 0);
    EXPECT_EQ(drawing.cover, static_cast<Shape*>(static_cast<Square*>(next)));
    make.Release(next);
  }
  EXPECT_EQ(drawing.cover->sides, 4);
  // Refused by the writer, so nobody else owns it and CleanUp has to free it.
  void* lost = make.Create(&drawing);
  EXPECT_EQ(list.WriteData(nullptr, __DK_VARIANT::Object(lost)), 5);
  make.CleanUp(lost);
}

// Three ways to provide an object: a new one for the parent to keep, a temporary carrier for a
// value, and a member that already exists in the parent.
TEST(CXPLParserBindings, Factories) {
  CXPLNewObjectFactory<Item> make;
  void* object = make.Create(nullptr);
  ASSERT_NE(object, nullptr);
  make.CleanUp(object);
  // CleanUp frees the object and also clears the caller's pointer, so it cannot be freed twice
  // through it.
  EXPECT_EQ(object, nullptr);

  CXPLTempObjectFactory<long> temp;
  void* carrier = temp.Create(nullptr);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(*static_cast<long*>(carrier), 0);
  temp.Release(carrier);  // the value was copied: the carrier goes either way
  EXPECT_EQ(carrier, nullptr);

  Item item;
  // Nothing is allocated here: Create answers the address of the member itself, and null when
  // there is no parent to hold it.
  CXPLMemberVarFactory<Item, double*> in(&Item::scale);
  EXPECT_EQ(in.Create(&item), static_cast<void*>(&item.scale));
  EXPECT_EQ(in.Create(nullptr), nullptr);
}

// A null object is caught before the member function is called and answers 1. A null parent is
// passed through, and Post itself answers 3 for it.
TEST(CXPLParserBindings, HookOnNullObject) {
  CXPLMemberFuncPtr<Item, Item> hook(&Item::Post);
  Item item, parent;
  EXPECT_EQ(hook.Execute(nullptr, &parent), 1);
  EXPECT_EQ(hook.Execute(&item, &parent), 0);
  EXPECT_EQ(hook.Execute(&item, nullptr), 3);
}

TEST(CXPLParserBindings, ShortcutsThroughAParse) {
  CXPLXMLElementParser* root = new CXPLXMLElementParser(L"Item", XPL_OCCUR_ONCE);
  // The test holds its own reference, so one tree of parsers serves every row; ReleaseRef gives it
  // back after the loop. The child parsers are handed to the root and not freed here.
  root->AddRef();
  auto* scale = new CXPLXMLAttributeParser(L"Scale", XPL_OCCUR_OPTIONAL);
  root->AddAttribute(scale->ParseAs(&Item::scale));
  auto* ref = new CXPLXMLElementParser(L"Ref", XPL_OCCUR_ANY);
  root->AddChildElem(ref->ParseTextAsVector(&Item::refs));
  auto* name = new CXPLXMLElementParser(L"Name", XPL_OCCUR_ANY);
  root->AddChildElem(name->ParseTextAsVector(&Item::names));
  struct Row {
    const char* name;
    std::string xml;
    bool scale;
    size_t refs;
  };
  const Row rows[] = {
      {"absent attribute leaves null", "<Item/>", false, 0},
      {"present attribute is a new object", "<Item Scale='1.5'/>", true, 0},
      {"three list items, list made at the first",
       "<Item><Ref>1</Ref><Ref>2</Ref><Ref>3</Ref><Name>n</Name></Item>", false, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh target for each row, declared before the handler so that it outlives it.
    Item item;
    CXPLParserSAXHandler handler(root, &item, nullptr);
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    ASSERT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(row.xml.data()),
                           static_cast<unsigned>(row.xml.size())),
              0);
    EXPECT_EQ(item.scale != nullptr, row.scale);
    // A list that was never created counts as empty, since it is made only when its first item
    // arrives.
    EXPECT_EQ(item.refs ? item.refs->size() : 0u, row.refs);
    if (row.scale) {
      EXPECT_EQ(*item.scale, 1.5);
    }
  }
  CXPLXMLNodeParser::ReleaseRef(root);
}

// The same shortcuts and writers over owning members: a std::unique_ptr for one object, plain
// vectors for a list of values and for a list of owned objects of a second base.
struct Owned {
  std::unique_ptr<double> scale;
  std::unique_ptr<CUnicodeString> name;
  std::vector<long> refs;
  std::vector<std::unique_ptr<Shape>> shapes;
  std::unique_ptr<Shape> cover;
};

// Follows one object through a first write, a repeated write and a replacement, then one that
// every writer refuses.
TEST(CXPLParserBindings, OwningMembersTakeTheObjectOnlyWhenStored) {
  Owned owned;
  CXPLNewObjectFactory<Square> make;
  CXPLBaseMemberVarDataWriter<Owned, Shape, Square> cover(&Owned::cover);
  void* first = make.Create(&owned);
  ASSERT_EQ(cover.WriteData(&owned, __DK_VARIANT::Object(first)), 0);
  make.Release(first);
  // Resetting a unique_ptr to the pointer it already holds would delete the object and leave the
  // member dangling, so the writer has to recognise this case.
  ASSERT_EQ(cover.WriteData(&owned, __DK_VARIANT::Object(first)), 0);  // the same: kept
  EXPECT_EQ(owned.cover.get(), static_cast<Shape*>(static_cast<Square*>(first)));
  void* second = make.Create(&owned);
  ASSERT_EQ(cover.WriteData(&owned, __DK_VARIANT::Object(second)), 0);  // the first is freed
  make.Release(second);
  EXPECT_EQ(owned.cover.get(), static_cast<Shape*>(static_cast<Square*>(second)));

  CXPLBaseVectorDataWriter<Owned, Shape, Square> list(&Owned::shapes);
  CXPLMemPtrVectorDataWriter<Owned, long> refs(&Owned::refs);
  // Offered to two writers in turn: had the first one taken or freed it despite the refusal, the
  // second call or CleanUp would touch a dead object.
  void* lost = make.Create(&owned);
  EXPECT_EQ(list.WriteData(nullptr, __DK_VARIANT::Object(lost)), DKR_INVALIDARG);
  EXPECT_EQ(cover.WriteData(nullptr, __DK_VARIANT::Object(lost)), DKR_INVALIDARG);
  make.CleanUp(lost);  // refused everywhere: still the caller's to free
  EXPECT_TRUE(owned.shapes.empty());
  long id = 9;
  EXPECT_EQ(refs.WriteData(&owned, __DK_VARIANT::Object(&id)), 0);
  EXPECT_EQ(owned.refs, std::vector<long>{9});
}

// Shape and Cover get their factory and writer by hand, because they make a Square but store it as
// a Shape; the other members use the shortcuts.
TEST(CXPLParserBindings, OwningShortcutsThroughAParse) {
  CXPLXMLElementParser* root = new CXPLXMLElementParser(L"Item", XPL_OCCUR_ONCE);
  root->AddRef();
  auto* scale = new CXPLXMLAttributeParser(L"Scale", XPL_OCCUR_OPTIONAL);
  root->AddAttribute(scale->ParseAs(&Owned::scale));
  auto* name = new CXPLXMLElementParser(L"Name", XPL_OCCUR_OPTIONAL);
  root->AddChildElem(name->ParseTextAs(&Owned::name));
  auto* ref = new CXPLXMLElementParser(L"Ref", XPL_OCCUR_ANY);
  root->AddChildElem(ref->ParseTextAsVector(&Owned::refs));
  auto* shape = new CXPLXMLElementParser(L"Shape", XPL_OCCUR_ANY);
  shape->SetFactory(new CXPLNewObjectFactory<Square>());
  shape->SetMemberWriter(new CXPLBaseVectorDataWriter<Owned, Shape, Square>(&Owned::shapes));
  root->AddChildElem(shape);
  auto* cover = new CXPLXMLElementParser(L"Cover", XPL_OCCUR_OPTIONAL);
  cover->SetFactory(new CXPLNewObjectFactory<Square>());
  cover->SetMemberWriter(new CXPLBaseMemberVarDataWriter<Owned, Shape, Square>(&Owned::cover));
  root->AddChildElem(cover);
  struct Row {
    const char* name;
    std::string xml;
    bool ok;
    bool scale;
    size_t refs;
    size_t shapes;
    bool cover;
  };
  // In the broken row the last Shape tag is cut off before it ends, so only the first one counts.
  // The objects stored before the error stay with their owner and are freed with it. In the last
  // row the second Cover is no error: the parse succeeds and the first object remains.
  const Row rows[] = {
      {"nothing given leaves everything empty", "<Item/>", true, false, 0, 0, false},
      {"every member filled",
       "<Item Scale='1.5'><Name>n</Name><Ref>1</Ref><Ref>2</Ref><Shape/><Shape/><Cover/></Item>",
       true, true, 2, 2, true},
      {"broken XML after stored objects leaves them owned",
       "<Item><Shape/><Cover/><Ref>1</Ref><Shape", false, false, 1, 1, true},
      {"a repeated optional element is skipped, the first kept", "<Item><Cover/><Cover/></Item>",
       true, false, 0, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Owned owned;
    CXPLParserSAXHandler handler(root, &owned, nullptr);
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    long rc = reader.Parse(reinterpret_cast<const unsigned char*>(row.xml.data()),
                           static_cast<unsigned>(row.xml.size()));
    EXPECT_EQ(rc == 0, row.ok) << rc;
    EXPECT_EQ(owned.scale != nullptr, row.scale);
    EXPECT_EQ(owned.refs.size(), row.refs);
    // Fatal on a wrong size, so the values below are only read from a list of the expected length.
    ASSERT_EQ(owned.shapes.size(), row.shapes);
    for (const auto& s : owned.shapes) EXPECT_EQ(s->sides, 4);
    EXPECT_EQ(owned.cover != nullptr, row.cover);
    // Only the row with every member filled sets this flag, so the exact values of the name and
    // the list are checked under it too.
    if (row.scale) {
      EXPECT_EQ(*owned.scale, 1.5);
      ASSERT_NE(owned.name, nullptr);
      EXPECT_EQ(owned.refs, (std::vector<long>{1, 2}));
    }
  }
  CXPLXMLNodeParser::ReleaseRef(root);
}

}  // namespace
