// Encoding of the structure section. A node records the schema positions its children took;
// on closing, the bytes are derived from those positions and checked so that the reader,
// which knows only the schema and these bytes, walks exactly the same tree: positions move
// forwards, a choice keeps one alternative per occurrence, an all group meets each child at
// most once, every required member is there, and where no count is stored the number of
// occurrences is the one the reader assumes. A required group that holds nothing gets the
// bytes of an empty occurrence; anything else that does not fit refuses the document.
#include "engine/xml/sxc/CStructInformation.h"

#include "engine/xml/sxc/CByteCoder.h"

#include <new>

// A closed child is kept only as its bytes, in a run with the closed siblings of the same
// schema position just before it; the walk is depth first, so a node has at most one open
// child at a time.
struct CStructInformation::Run {
  int pos;
  uint32_t count;
  std::string info;  // the children's bytes, one after another
};

struct CStructInformation::Node {
  const CSchemaNode* schema = nullptr;
  int pos = -1;
  std::unique_ptr<Node> open;
  std::vector<Run> runs;
  std::vector<bool> attrs;
  std::string info;
};

CStructInformation::CStructInformation() : m_root(new Node) { m_stack.push_back(m_root.get()); }

CStructInformation::~CStructInformation() = default;

// A part opens and closes a node for every element and group it holds: closed nodes are kept
// for the next one to open, with the room their lists and bytes already took.
void CStructInformation::AddChild(const CSchemaNode* node, int pos) {
  std::unique_ptr<Node> n;
  if (!m_free.empty()) {
    n = std::move(m_free.back());
    m_free.pop_back();
  } else {
    n.reset(new Node);
  }
  n->schema = node;
  n->pos = pos;
  if (node && node->kind == SXC_ELEMENT)
    n->attrs.assign(node->attributes.size(), false);
  else
    n->attrs.clear();
  Node* raw = n.get();
  m_stack.back()->open = std::move(n);
  m_stack.push_back(raw);
}

void CStructInformation::SetAttributePresent(int i) {
  Node* top = m_stack.back();
  if (i >= 0 && static_cast<size_t>(i) < top->attrs.size()) top->attrs[static_cast<size_t>(i)] = true;
}

bool CStructInformation::Fail(const char* why, const CSchemaNode* at) {
  if (m_error.empty()) {
    m_error = why;
    if (at && !at->name.empty()) m_error += " at " + std::string(at->name.begin(), at->name.end());
  }
  return false;
}

bool CStructInformation::MoveToParent(bool remove) {
  if (m_stack.size() < 2) return Fail("structure closed past its root", nullptr);
  Node* n = m_stack.back();
  m_stack.pop_back();
  Node* parent = m_stack.back();
  std::unique_ptr<Node> child = std::move(parent->open);
  if (remove) {
    Recycle(std::move(child));
    return true;
  }
  if (!Encode(*n)) return false;
  if (parent == m_root.get()) {
    m_document = std::move(child);
    return true;
  }
  if (!parent->runs.empty() && parent->runs.back().pos == n->pos) {
    Run& run = parent->runs.back();
    ++run.count;
    run.info += n->info;
  } else {
    parent->runs.push_back(Run{n->pos, 1, std::move(n->info)});
  }
  Recycle(std::move(child));
  return true;
}

void CStructInformation::Recycle(std::unique_ptr<Node> n) {
  if (!n) return;
  n->open.reset();
  n->runs.clear();
  // Only a small node's room is kept: an ancestor's bytes hold all of its subtree's, and a
  // deep document would keep every level's copy otherwise.
  constexpr size_t kKeptBytes = 1024;
  if (n->info.capacity() > kKeptBytes) std::string().swap(n->info);
  n->info.clear();
  if (n->runs.capacity() > kKeptBytes / sizeof(Run)) std::vector<Run>().swap(n->runs);
  try {
    m_free.push_back(std::move(n));
  } catch (const std::bad_alloc&) {
    // Not kept: the node is freed here as it was before nodes were kept.
  }
}

namespace {

void PutBits(const std::vector<bool>& bits, std::string& out) {
  for (size_t i = 0; i < bits.size(); i += 8) {
    unsigned char b = 0;
    for (size_t k = 0; k < 8 && i + k < bits.size(); ++k)
      if (bits[i + k]) b |= static_cast<unsigned char>(0x80 >> k);
    out += static_cast<char>(b);
  }
}

}  // namespace

bool CStructInformation::EmptyOccurrence(const CSchemaNode* g, std::string& out, int depth) {
  if (depth > 64) return Fail("required groups nest too deep", g);
  switch (g->kind) {
    case SXC_CHOICE: out += '\0'; return true;
    case SXC_ALL:
      if (g->GetOptChildCount() != static_cast<int>(g->children.size()))
        return Fail("required member of an all group missing", g);
      if (g->GetOptChildCount() > 0) out += '\0';
      return true;
    case SXC_SEQUENCE: {
      out.append((static_cast<size_t>(g->GetOptChildCount()) + 7) / 8, '\0');  // no member present
      for (const CSchemaNode* c : g->children) {
        if (!c->IsReuired()) continue;
        if (!c->IsGroup()) return Fail("required element missing", c);
        if (c->kind != SXC_ALL && c->NeedCount()) {
          out += '\0';
          continue;
        }
        int times = c->kind == SXC_ALL ? 1 : c->maxOccurs;
        for (int i = 0; i < times; ++i)
          if (!EmptyOccurrence(c, out, depth + 1)) return false;
      }
      return true;
    }
    default: return Fail("required element missing", g);
  }
}

bool CStructInformation::PutCount(const CSchemaNode* c, uint32_t times, std::string& out) {
  if (c->kind == SXC_ALL) return times == 1 || Fail("all group repeated", c);
  if (c->NeedCount())
    return CByteCoder::Encode(times, out) || Fail("count out of range", c);
  return static_cast<long long>(times) == c->maxOccurs || Fail("occurrences differ from the fixed count", c);
}

bool CStructInformation::EncodeChildRuns(const CSchemaNode* schema, const std::vector<Run>& runs,
                                         std::string& out) {
  size_t k = 0;
  for (size_t i = 0; i < schema->children.size(); ++i) {
    const CSchemaNode* c = schema->children[i];
    if (k < runs.size() && runs[k].pos == static_cast<int>(i)) {
      if (!PutCount(c, runs[k].count, out)) return false;
      out += runs[k].info;
      ++k;
      continue;
    }
    if (!c->IsReuired()) continue;  // its presence bit is 0
    if (!c->IsGroup()) return Fail("required element missing", c);
    if (c->kind != SXC_ALL && c->NeedCount()) {
      out += '\0';
      continue;
    }
    int empty = c->kind == SXC_ALL ? 1 : c->maxOccurs;
    for (int e = 0; e < empty; ++e)
      if (!EmptyOccurrence(c, out, 0)) return false;
  }
  if (k != runs.size()) return Fail("children out of schema order", schema);
  return true;
}

bool CStructInformation::Encode(Node& n) {
  const CSchemaNode* s = n.schema;
  if (!s) return Fail("structure node without schema node", nullptr);
  std::string& out = n.info;
  switch (s->kind) {
    case SXC_ELEMENT:
    case SXC_SEQUENCE: {
      std::vector<bool>& bits = m_bits;
      bits.clear();
      for (size_t i = 0; i < s->attributes.size(); ++i)
        if (!s->attributes[i]->IsReuired()) bits.push_back(n.attrs[i]);
      std::vector<bool>& present = m_present;
      present.assign(s->children.size(), false);
      for (const Run& r : n.runs)
        if (r.pos >= 0 && static_cast<size_t>(r.pos) < present.size()) present[static_cast<size_t>(r.pos)] = true;
      for (size_t i = 0; i < s->children.size(); ++i)
        if (!s->children[i]->IsReuired()) bits.push_back(present[i]);
      PutBits(bits, out);
      return EncodeChildRuns(s, n.runs, out);
    }
    case SXC_CHOICE: {
      if (n.runs.empty()) {
        out += '\0';
        return true;
      }
      if (n.runs.size() != 1) return Fail("two alternatives in one choice", s);
      const Run& r = n.runs.front();
      const CSchemaNode* c = s->GetChild(r.pos);
      if (!c || !CByteCoder::Encode(static_cast<uint32_t>(r.pos + 1), out)) return Fail("bad choice", s);
      if (!PutCount(c, r.count, out)) return false;
      out += r.info;
      return true;
    }
    case SXC_ALL: {
      std::vector<bool> seen(s->children.size(), false);
      int optional = 0, required = 0;
      for (const Run& r : n.runs) {
        const CSchemaNode* c = s->GetChild(r.pos);
        if (!c || r.count != 1 || seen[static_cast<size_t>(r.pos)]) return Fail("all group member twice", s);
        if (c->kind == SXC_ALL || c->NeedCount() || c->maxOccurs != 1)
          return Fail("all group member that may repeat", c);
        seen[static_cast<size_t>(r.pos)] = true;
        (c->IsReuired() ? required : optional)++;
      }
      if (required != static_cast<int>(s->children.size()) - s->GetOptChildCount())
        return Fail("required member of an all group missing", s);
      if (s->GetOptChildCount() > 0 && !CByteCoder::Encode(static_cast<uint32_t>(optional), out))
        return Fail("count out of range", s);
      for (const Run& r : n.runs) {
        if (!CByteCoder::Encode(static_cast<uint32_t>(r.pos + 1), out)) return Fail("position out of range", s);
        out += r.info;
      }
      return true;
    }
    default: return Fail("attribute in the structure", s);
  }
}

bool CStructInformation::HasStruct(const CSchemaGraph* schema) const {
  if (!schema || !schema->HasTable()) return false;
  if (schema->GetElementTableLength() != 1) return true;
  return m_document && !m_document->info.empty();
}

bool CStructInformation::WriteStructInformation(const CSchemaGraph* schema, std::string& out) {
  out.clear();
  if (!schema || !m_document) return Fail("no document element", nullptr);
  const Node& doc = *m_document;
  if (schema->GetElementTableLength() >= 2) {
    int index = schema->GetDocumentRootIndex(doc.schema);
    if (index < 0 || !CByteCoder::Encode(static_cast<uint32_t>(index), out))
      return Fail("root position out of range", doc.schema);
  }
  out += doc.info;
  return true;
}
