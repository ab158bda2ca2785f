// Predicate: the filter of a fetch, parsed from the small format language the chat code uses
// ("(roomJID == %@) AND (flag = 1)"): comparisons with ==, = or != of an attribute or a
// one-level key path (sysmessage.skip, SELF.sysmessage.skip) against a number, %@ or %d,
// joined by AND / OR and parentheses. Anything else is refused. Arguments are kept as values
// and bound as SQL parameters; key paths are checked against the entity when a fetch compiles it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx::store {

class Object;
struct EntityDesc;
class Model;

/// A format argument: text, or an integer.
struct Arg {
  Arg(const char* v) : text(true), s(v ? v : "") {}
  Arg(std::string v) : text(true), s(std::move(v)) {}
  Arg(int v) : i(v) {}
  Arg(long v) : i(v) {}
  Arg(long long v) : i(v) {}
  bool text = false;
  std::string s;
  int64_t i = 0;
};

class Predicate {
 public:
  struct Node;
  /// Null with a reason in *error when the format is not one of the accepted forms or the
  /// arguments do not match its placeholders.
  static std::shared_ptr<const Predicate> Parse(const std::string& format,
                                                const std::vector<Arg>& args,
                                                std::string* error);
  ~Predicate();

  /// Checks every key path against the entity and writes the WHERE text (alias "t", one "?"
  /// per value in *binds order). False with a reason for an unknown attribute, a relationship
  /// compared as a value, or a value of the wrong kind.
  bool Compile(const Model& model, const EntityDesc& entity, std::string* sql,
               std::vector<Arg>* binds, std::string* error) const;
  /// Entities other than the fetched one that key paths reach.
  std::vector<std::string> RelatedEntities(const EntityDesc& entity) const;
  /// The same test on an object in memory (unsaved values included). Call after Compile.
  bool Evaluate(const Object& object) const;

 private:
  Predicate();
  std::unique_ptr<Node> root_;
};

}  // namespace qx::store
