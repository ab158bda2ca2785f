// Entity descriptions and the value side of objects; the context does everything that touches
// the file.
#include "platform/objectstore/objectstore.h"

#include "platform/objectstore/context.h"

namespace qx::store {

// Keeps each object's values in a vector parallel to its entity's attributes, so one index
// addresses both. The typed setters build a Value and hand it to SetRaw, which notices the first
// change to a saved object and tells the context. Relationships are stored as target ids and
// resolved through the context on each read; Set passes them to SetToOne, which updates the
// inverse side as well.
int EntityDesc::AttrIndex(const std::string& attr) const {
  for (size_t i = 0; i < attrs.size(); ++i)
    if (attrs[i].name == attr) return static_cast<int>(i);
  return -1;
}

const EntityDesc* Model::Find(const std::string& name) const {
  for (const EntityDesc* e : entities_)
    if (e->name == name) return e;
  return nullptr;
}

Object::Object(const EntityDesc& entity) : entity_(&entity) {
  values_.reserve(entity.attrs.size());
  for (const Attribute& a : entity.attrs) values_.push_back(a.initial);
}

Object::~Object() = default;

void Object::SetRaw(int a, const Value& v) {
  if (values_[a] == v) return;
  // The saved values are copied only when an object first changes, for rollback.
  bool first = ctx_ && state_ == State::kSaved && !updated_;
  // This must come before the write below, which overwrites the saved values. Inserted objects
  // have none to keep, and an object already updated keeps its first copy.
  if (first) committed_ = values_;
  values_[a] = v;
  if (first) ctx_->MarkUpdated(this);
}

void Object::Set(int a, const Value& v) {
  const Attribute& attr = entity_->attrs[a];
  if (attr.type != AttrType::kToOne) { SetRaw(a, v); return; }
  const EntityDesc* target = ctx_ ? ctx_->GetModel().Find(attr.target) : nullptr;
  // A null value, or an id the context cannot find, clears the relationship.
  SetToOne(a, target && !v.null ? ctx_->Find(*target, v.i) : nullptr);
}

// Only the text is filled in: equality compares every member of Value, so a stray number would
// make equal texts differ.
void Object::SetString(int a, const std::string& v) {
  Value x;
  x.null = false;
  x.s = v;
  SetRaw(a, x);
}

std::optional<double> Object::GetDate(int a) const {
  if (values_[a].null) return std::nullopt;
  return values_[a].d;
}

void Object::SetDate(int a, std::optional<double> v) {
  Value x;
  if (v) { x.null = false; x.d = *v; }
  SetRaw(a, x);
}

std::optional<int64_t> Object::GetNumber(int a) const {
  if (values_[a].null) return std::nullopt;
  return values_[a].i;
}

void Object::SetNumber(int a, std::optional<int64_t> v) { SetRaw(a, v ? Value::Int(*v) : Value()); }

Object* Object::GetToOne(int a) const {
  const Value& v = values_[a];
  if (!ctx_ || v.null) return nullptr;
  const EntityDesc* target = ctx_->GetModel().Find(entity_->attrs[a].target);
  return target ? ctx_->Find(*target, v.i) : nullptr;
}

void Object::SetToOne(int a, Object* target) {
  // Unowned objects, objects of another context and gone objects have no relationships.
  if (!ctx_ || state_ == State::kGone) return;
  if (target && (target->ctx_ != ctx_ || target->state_ == State::kGone)) return;
  const Attribute& attr = entity_->attrs[a];
  if (target && target->entity_->name != attr.target) return;
  Object* old = GetToOne(a);
  if (old == target) return;
  // If A points to X and B to Y, pointing A to Y clears X's inverse and B's link, then joins A and
  // Y.
  if (!attr.inverse.empty()) {
    if (old) {
      int ia = old->entity_->AttrIndex(attr.inverse);
      if (ia >= 0 && old->values_[ia] == Value::Int(id_)) old->SetRaw(ia, Value());
    }
    if (target) {
      int ia = target->entity_->AttrIndex(attr.inverse);
      if (ia >= 0) {
        Object* prev = target->GetToOne(ia);
        // The index a belongs to this entity's attributes, so it may be used on prev only when
        // both share the entity.
        if (prev && prev != this && prev->entity_ == entity_) prev->SetRaw(a, Value());
        target->SetRaw(ia, Value::Int(id_));
      }
    }
  }
  SetRaw(a, target ? Value::Int(target->id_) : Value());
}

}  // namespace qx::store
