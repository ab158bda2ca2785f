// Object store: entities described as typed attributes and to-one relationships with inverses,
// each kept in a SQLite table of its own; objects of those entities are C++ classes whose
// accessors read and write the attribute values held here.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::store {

class Context;
class Object;

enum class AttrType { kString, kDate, kInt, kBool, kNumber, kToOne };

/// One stored value; which member counts follows the attribute's type (text for strings, real
/// for dates, integer for the rest, the target's id for a relationship).
struct Value {
  bool null = true;
  int64_t i = 0;
  double d = 0;
  std::string s;
  bool operator==(const Value& o) const {
    return null == o.null && i == o.i && d == o.d && s == o.s;
  }
  static Value Int(int64_t v) { Value x; x.null = false; x.i = v; return x; }
};

struct Attribute {
  std::string name;
  AttrType type = AttrType::kString;
  std::string target;   // relationships: the target entity
  std::string inverse;  // relationships: the target's attribute pointing back, or empty
  Value initial;        // what a new object holds
};

struct EntityDesc {
  std::string name;
  std::vector<Attribute> attrs;
  std::vector<std::vector<std::string>> indexes;   // columns of each index
  std::function<std::unique_ptr<Object>()> make;   // a new, unowned object of the class
  std::function<void(Object*)> awakeFromInsert;    // called once when inserted into a context

  /// The attribute's position, or -1.
  int AttrIndex(const std::string& attr) const;
};

/// The entities of one store, in the order their tables are made.
class Model {
 public:
  void Add(const EntityDesc* entity) { entities_.push_back(entity); }
  const EntityDesc* Find(const std::string& name) const;
  const std::vector<const EntityDesc*>& Entities() const { return entities_; }

 private:
  std::vector<const EntityDesc*> entities_;  // static descriptions, borrowed
};

/// An object of one entity. Made by a Context (owned by it, valid until the context goes or
/// the object is dropped by a rollback) or on its own (unowned: never saved, relationships
/// empty). Main thread only, like its context.
class Object {
 public:
  enum class State { kUnowned, kSaved, kInserted, kDeleted, kGone };
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const EntityDesc& Entity() const { return *entity_; }
  int64_t Id() const { return id_; }
  State GetState() const { return state_; }
  Context* Owner() const { return ctx_; }
  /// Inserted or changed since the last save.
  bool HasChanges() const { return state_ == State::kInserted || updated_; }

  const Value& Get(int attr) const { return values_[attr]; }
  void Set(int attr, const Value& v);
  /// The related object (loaded on demand), or null.
  Object* GetToOne(int a) const;

 protected:
  explicit Object(const EntityDesc& entity);

  std::string GetString(int a) const { return values_[a].null ? std::string() : values_[a].s; }
  void SetString(int a, const std::string& v);
  std::optional<double> GetDate(int a) const;
  void SetDate(int a, std::optional<double> v);
  int GetInt(int a) const { return values_[a].null ? 0 : static_cast<int>(values_[a].i); }
  void SetInt(int a, int v) { Set(a, Value::Int(v)); }
  bool GetBool(int a) const { return !values_[a].null && values_[a].i != 0; }
  void SetBool(int a, bool v) { Set(a, Value::Int(v ? 1 : 0)); }
  std::optional<int64_t> GetNumber(int a) const;
  void SetNumber(int a, std::optional<int64_t> v);
  /// Sets the relationship and keeps its inverse in step on both the old and the new target.
  void SetToOne(int a, Object* target);

 private:
  friend class Context;
  void SetRaw(int a, const Value& v);  // no inverse upkeep

  const EntityDesc* entity_;
  Context* ctx_ = nullptr;
  int64_t id_ = 0;
  State state_ = State::kUnowned;
  bool updated_ = false;
  std::vector<Value> values_;
  std::vector<Value> committed_;  // while updated_: the values as last saved, for rollback
};

}  // namespace qx::store
