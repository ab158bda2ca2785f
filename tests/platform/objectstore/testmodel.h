// A two-entity model for the store's own tests: notes with typed fields and a to-one link to
// a tag, whose inverse points back.
#pragma once
#include <memory>
#include <string>

#include "platform/objectstore/objectstore.h"

namespace qx::store::test {

// Supplies the store's tests with a model of two linked entities and a row class that opens the
// typed getters and setters of Object to them. The descriptions and the model are function
// statics, built on first use and kept to the end of the program, which lets the model hold plain
// pointers to them.
class Row : public Object {
 public:
  explicit Row(const EntityDesc& d) : Object(d) {}
  using Object::GetBool;
  using Object::GetDate;
  using Object::GetInt;
  using Object::GetNumber;
  using Object::GetString;
  using Object::SetBool;
  using Object::SetDate;
  using Object::SetInt;
  using Object::SetNumber;
  using Object::SetString;
  using Object::SetToOne;
};

// The values match the order of the attrs lists below; an attribute inserted in one must go to the
// same place in the other.
enum NoteAttr { kTitle, kWhen, kCount, kDone, kScore, kTag };
enum TagAttr { kName, kLevel, kNote };

inline Attribute A(const char* name, AttrType type, const char* target = "", const char* inverse = "") {
  Attribute a;
  a.name = name;
  a.type = type;
  a.target = target;
  a.inverse = inverse;
  // Integers and booleans start as integer zero; the other types keep the initial value an
  // Attribute comes with.
  if (type == AttrType::kInt || type == AttrType::kBool) a.initial = Value::Int(0);
  return a;
}

inline const EntityDesc& NoteDesc() {
  static const EntityDesc d = [] {
    EntityDesc e;
    e.name = "Note";
    e.attrs = {A("title", AttrType::kString), A("when", AttrType::kDate), A("count", AttrType::kInt),
               A("done", AttrType::kBool), A("score", AttrType::kNumber),
               A("tag", AttrType::kToOne, "Tag", "note")};
    e.indexes = {{"title", "when"}};
    // NoteDesc() is called again only when a row is made. Calling it while the static is being
    // built would enter its own initialisation a second time.
    e.make = [] { return std::unique_ptr<Object>(new Row(NoteDesc())); };
    return e;
  }();
  return d;
}

inline const EntityDesc& TagDesc() {
  static const EntityDesc d = [] {
    EntityDesc e;
    e.name = "Tag";
    e.attrs = {A("name", AttrType::kString), A("level", AttrType::kInt),
               A("note", AttrType::kToOne, "Note", "tag")};
    e.make = [] { return std::unique_ptr<Object>(new Row(TagDesc())); };
    return e;
  }();
  return d;
}

inline const Model& TestModel() {
  static const Model m = [] {
    Model x;
    x.Add(&NoteDesc());
    x.Add(&TagDesc());
    return x;
  }();
  return m;
}

// The cast is unchecked; it holds because both descriptions make nothing but Row objects.
inline Row* R(Object* o) { return static_cast<Row*>(o); }

}  // namespace qx::store::test
