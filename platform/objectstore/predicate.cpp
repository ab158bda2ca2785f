// Predicate parsing, compilation to SQL and evaluation in memory. Both forms must agree row
// for row: a fetch answers saved rows from SQL and unsaved objects from Evaluate. "==" is SQL's
// IS, so a missing value never equals a number or text and always differs from one.
#include "platform/objectstore/predicate.h"

#include <cctype>

#include "platform/objectstore/objectstore.h"

namespace qx::store {

// Turns a filter text into a tree, then writes that tree as SQL or tests it against an object.
// Predicate::Parse runs Tokenize and then Parser, a recursive descent that takes arguments in
// placeholder order and builds the tree held by root_. CompileNode, EvalNode and Related each walk
// it recursively. Parsing knows nothing of entities, so attribute names and value kinds are
// checked in Compile, which must succeed before Evaluate is relied on.
struct Predicate::Node {
  enum Kind { kAnd, kOr, kCompare } kind = kCompare;
  std::unique_ptr<Node> left, right;
  std::vector<std::string> path;  // one or two attribute names
  bool notEqual = false;
  // Arg has no default constructor, hence the 0; AND and OR nodes carry it unread.
  Arg value{0};
};

namespace {

struct Token {
  enum Kind { kOpen, kClose, kEq, kNe, kAnd, kOr, kName, kNumber, kObject, kInt, kEnd } kind;
  std::string text;
};

bool Tokenize(const std::string& f, std::vector<Token>* out, std::string* error) {
  size_t i = 0;
  while (i < f.size()) {
    unsigned char c = static_cast<unsigned char>(f[i]);
    if (std::isspace(c)) { ++i; continue; }
    if (c == '(') { out->push_back({Token::kOpen, "("}); ++i; continue; }
    if (c == ')') { out->push_back({Token::kClose, ")"}); ++i; continue; }
    // The two-character form is tried before the single "=" further down, otherwise "a == 1" would
    // yield two operators and be refused.
    if (f.compare(i, 2, "==") == 0) { out->push_back({Token::kEq, "=="}); i += 2; continue; }
    if (f.compare(i, 2, "!=") == 0) { out->push_back({Token::kNe, "!="}); i += 2; continue; }
    if (c == '=') { out->push_back({Token::kEq, "="}); ++i; continue; }
    if (f.compare(i, 2, "%@") == 0) { out->push_back({Token::kObject, "%@"}); i += 2; continue; }
    if (f.compare(i, 2, "%d") == 0) { out->push_back({Token::kInt, "%d"}); i += 2; continue; }
    if (std::isdigit(c) || (c == '-' && i + 1 < f.size() && std::isdigit(static_cast<unsigned char>(f[i + 1])))) {
      size_t j = i + 1;
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
      // The length includes a minus sign. Eighteen characters always fit in 64 bits, so the later
      // std::stoll cannot overflow and throw.
      if (j - i > 18) { *error = "number too long"; return false; }
      out->push_back({Token::kNumber, f.substr(i, j - i)});
      i = j;
      continue;
    }
    if (std::isalpha(c) || c == '_') {
      // Dots stay inside the word, so "sysmessage.skip" reaches the parser as one name and is
      // split there.
      size_t j = i;
      while (j < f.size() && (std::isalnum(static_cast<unsigned char>(f[j])) || f[j] == '_' || f[j] == '.')) ++j;
      std::string word = f.substr(i, j - i);
      std::string upper;
      for (char ch : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // Keywords match in any letter case, so an attribute named "or" cannot be written as a bare
      // name.
      if (upper == "AND") out->push_back({Token::kAnd, word});
      else if (upper == "OR") out->push_back({Token::kOr, word});
      else out->push_back({Token::kName, word});
      i = j;
      continue;
    }
    *error = "unexpected character at " + std::to_string(i);
    return false;
  }
  // The end token lets the parser look at the current token without a bounds check: no rule
  // accepts it as part of a comparison, so a successful parse never steps past it.
  out->push_back({Token::kEnd, ""});
  return true;
}

class Parser {
 public:
  Parser(const std::vector<Token>& t, const std::vector<Arg>& args) : t_(t), args_(args) {}
  std::unique_ptr<Predicate::Node> Parse(std::string* error) {
    auto n = Or(error);
    // Or stops at the first token it cannot use. In "a = 1 b = 2" that is "b", which is reported
    // here instead of being dropped.
    if (n && t_[pos_].kind != Token::kEnd) { *error = "unexpected \"" + t_[pos_].text + "\""; return nullptr; }
    if (n && nextArg_ != args_.size()) { *error = "more arguments than placeholders"; return nullptr; }
    return n;
  }

 private:
  using NodeP = std::unique_ptr<Predicate::Node>;
  NodeP Join(Predicate::Node::Kind kind, NodeP l, NodeP r) {
    auto n = std::make_unique<Predicate::Node>();
    n->kind = kind;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }
  // OR joins whole AND chains, so AND binds tighter: "a = 1 OR b = 2 AND c = 3" becomes a = 1 OR
  // (b = 2 AND c = 3). Equal operators group from the left.
  NodeP Or(std::string* e) {
    NodeP l = And(e);
    while (l && t_[pos_].kind == Token::kOr) {
      ++pos_;
      NodeP r = And(e);
      if (!r) return nullptr;
      l = Join(Predicate::Node::kOr, std::move(l), std::move(r));
    }
    return l;
  }
  NodeP And(std::string* e) {
    NodeP l = Primary(e);
    while (l && t_[pos_].kind == Token::kAnd) {
      ++pos_;
      NodeP r = Primary(e);
      if (!r) return nullptr;
      l = Join(Predicate::Node::kAnd, std::move(l), std::move(r));
    }
    return l;
  }
  NodeP Primary(std::string* e) {
    // Each open parenthesis recurses through Or and And back to here, so this bounds the parser's
    // stack. A comparison counts as a level too: 63 parentheses around one pass, 64 are refused.
    if (++depth_ > 64) { *e = "nested too deeply"; return nullptr; }
    NodeP n = PrimaryInner(e);
    --depth_;
    return n;
  }
  NodeP PrimaryInner(std::string* e) {
    if (t_[pos_].kind == Token::kOpen) {
      ++pos_;
      NodeP n = Or(e);
      if (!n) return nullptr;
      if (t_[pos_].kind != Token::kClose) { *e = "missing \")\""; return nullptr; }
      ++pos_;
      return n;
    }
    if (t_[pos_].kind != Token::kName) { *e = "expected a key path, got \"" + t_[pos_].text + "\""; return nullptr; }
    auto n = std::make_unique<Predicate::Node>();
    std::string path = t_[pos_++].text;
    // "SELF.sysmessage.skip" becomes "sysmessage.skip" and then two parts. A bare "SELF" is left
    // alone here and refused below.
    if (path.compare(0, 5, "SELF.") == 0) path = path.substr(5);
    size_t dot = path.find('.');
    if (dot == std::string::npos) {
      n->path = {path};
    } else {
      n->path = {path.substr(0, dot), path.substr(dot + 1)};
      if (n->path[1].find('.') != std::string::npos) { *e = "key path deeper than one relationship"; return nullptr; }
    }
    for (const std::string& part : n->path)
      if (part.empty() || part == "SELF") { *e = "malformed key path"; return nullptr; }
    Token op = t_[pos_++];
    if (op.kind != Token::kEq && op.kind != Token::kNe) { *e = "unsupported operator \"" + op.text + "\""; return nullptr; }
    n->notEqual = op.kind == Token::kNe;
    Token v = t_[pos_++];
    if (v.kind == Token::kNumber) {
      n->value = Arg(std::stoll(v.text));
    } else if (v.kind == Token::kObject || v.kind == Token::kInt) {
      if (nextArg_ >= args_.size()) { *e = "fewer arguments than placeholders"; return nullptr; }
      // Arguments are used up from left to right. "%@" takes text or an integer, while "%d" takes
      // only an integer.
      n->value = args_[nextArg_++];
      if (v.kind == Token::kInt && n->value.text) { *e = "%d given text"; return nullptr; }
    } else {
      *e = "expected a number, %@ or %d, got \"" + v.text + "\"";
      return nullptr;
    }
    return n;
  }

  const std::vector<Token>& t_;
  const std::vector<Arg>& args_;
  size_t pos_ = 0;
  size_t nextArg_ = 0;
  int depth_ = 0;
};

std::string QuotedName(const std::string& name) { return "\"" + name + "\""; }

// Appends to *sql and *binds while walking left before right, so the question marks and the bound
// values come in the same order. Both may hold partial output after a failure.
bool CompileNode(const Predicate::Node& n, const Model& model, const EntityDesc& entity,
                 std::string* sql, std::vector<Arg>* binds, std::string* error) {
  if (n.kind != Predicate::Node::kCompare) {
    *sql += "(";
    // The parentheses written around every join keep the tree's grouping, whatever precedence SQL
    // gives AND and OR.
    if (!CompileNode(*n.left, model, entity, sql, binds, error)) return false;
    *sql += n.kind == Predicate::Node::kAnd ? " AND " : " OR ";
    if (!CompileNode(*n.right, model, entity, sql, binds, error)) return false;
    *sql += ")";
    return true;
  }
  int a = entity.AttrIndex(n.path[0]);
  if (a < 0) { *error = "unknown attribute \"" + n.path[0] + "\" of " + entity.name; return false; }
  const Attribute* attr = &entity.attrs[a];
  std::string column = "t." + QuotedName(attr->name);
  if (n.path.size() == 2) {
    const EntityDesc* target = attr->type == AttrType::kToOne ? model.Find(attr->target) : nullptr;
    if (!target) { *error = "\"" + n.path[0] + "\" is not a relationship"; return false; }
    int b = target->AttrIndex(n.path[1]);
    if (b < 0) { *error = "unknown attribute \"" + n.path[1] + "\" of " + target->name; return false; }
    // A scalar subquery yields NULL when the relationship is empty or its row is missing. "IS ?"
    // is then false and "IS NOT ?" true, as in EvalNode when there is no related object.
    column = "(SELECT r." + QuotedName(n.path[1]) + " FROM " + QuotedName(target->name) +
             " r WHERE r.id = " + column + ")";
    attr = &target->attrs[b];
  }
  if (attr->type == AttrType::kToOne) { *error = "a relationship cannot be compared"; return false; }
  // Text may be compared only with string attributes, and integers only with the other kinds,
  // dates included.
  if ((attr->type == AttrType::kString) != n.value.text) {
    *error = "\"" + attr->name + "\" compared with a value of another kind";
    return false;
  }
  *sql += column + (n.notEqual ? " IS NOT ?" : " IS ?");
  binds->push_back(n.value);
  return true;
}

bool EvalNode(const Predicate::Node& n, const Object& o) {
  if (n.kind == Predicate::Node::kAnd) return EvalNode(*n.left, o) && EvalNode(*n.right, o);
  if (n.kind == Predicate::Node::kOr) return EvalNode(*n.left, o) || EvalNode(*n.right, o);
  const Object* cur = &o;
  int a = cur->Entity().AttrIndex(n.path[0]);
  if (a < 0) return false;
  if (n.path.size() == 2) {
    cur = cur->GetToOne(a);
    a = cur ? cur->Entity().AttrIndex(n.path[1]) : -1;
  }
  bool equal = false;
  // With no related object or a null value, equal stays false, so "!=" holds and "==" does not.
  if (cur && a >= 0) {
    const Value& v = cur->Get(a);
    AttrType type = cur->Entity().attrs[a].type;
    if (!v.null) {
      if (type == AttrType::kString) equal = v.s == n.value.s;
      else if (type == AttrType::kDate) equal = v.d == static_cast<double>(n.value.i);
      else equal = v.i == n.value.i;
    }
  }
  return n.notEqual ? !equal : equal;
}

void Related(const Predicate::Node& n, const EntityDesc& entity, std::vector<std::string>* out) {
  if (n.kind != Predicate::Node::kCompare) {
    Related(*n.left, entity, out);
    Related(*n.right, entity, out);
    return;
  }
  // A single name reads only the fetched entity's own attributes. An entity reached by several
  // paths is listed once for each.
  if (n.path.size() != 2) return;
  int a = entity.AttrIndex(n.path[0]);
  if (a >= 0 && entity.attrs[a].type == AttrType::kToOne) out->push_back(entity.attrs[a].target);
}

}  // namespace

Predicate::Predicate() = default;
// Defined here because destroying root_ needs the complete Node, which the header only declares.
Predicate::~Predicate() = default;

std::shared_ptr<const Predicate> Predicate::Parse(const std::string& format,
                                                  const std::vector<Arg>& args,
                                                  std::string* error) {
  std::string scratch;
  // With a scratch string in place of null, the tokenizer and parser can write *error unchecked.
  if (!error) error = &scratch;
  std::vector<Token> tokens;
  if (!Tokenize(format, &tokens, error)) return nullptr;
  Parser parser(tokens, args);
  std::unique_ptr<Node> root = parser.Parse(error);
  if (!root) return nullptr;
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<Predicate> p(new Predicate());
  p->root_ = std::move(root);
  return p;
}

bool Predicate::Compile(const Model& model, const EntityDesc& entity, std::string* sql,
                        std::vector<Arg>* binds, std::string* error) const {
  return CompileNode(*root_, model, entity, sql, binds, error);
}

std::vector<std::string> Predicate::RelatedEntities(const EntityDesc& entity) const {
  std::vector<std::string> out;
  Related(*root_, entity, &out);
  return out;
}

bool Predicate::Evaluate(const Object& object) const { return EvalNode(*root_, object); }

}  // namespace qx::store
