// A strict little JSON reader: UTF-8 in, wide strings out, nesting at most 64 deep.
#include "tools/mpcomplex/mpcomplex_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Bounds the recursion of Value, and with it the stack. The outermost value has depth 0, so depth
// 64 still passes and 65 is refused.
const int kMaxDepth = 64;

// Recursive descent over t with one cursor p. A method returns false on failure and its callers
// pass that straight up, so parsing stops at the first error. The text is held by reference and
// must outlive the reader.
struct Reader {
  const std::string& t;
  size_t p = 0;
  std::string err;

  void Space() {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
  }
  // Keeps the first message, with the byte position where it arose.
  bool Fail(const char* why) {
    if (err.empty()) err = std::string(why) + " at byte " + std::to_string(p);
    return false;
  }
  // Reads exactly four hex digits and leaves p after them, shifting four bits per digit: "00e9"
  // gives 0xE9.
  bool Hex4(unsigned* v) {
    if (p + 4 > t.size()) return Fail("short escape");
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = t[p++];
      *v <<= 4;
      if (c >= '0' && c <= '9') *v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') *v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') *v |= static_cast<unsigned>(c - 'A' + 10);
      else return Fail("bad escape");
    }
    return true;
  }
  // Expects p on the opening quote and leaves it after the closing one. Each code point becomes
  // one wchar_t, which relies on wchar_t being wide enough for values above 0xFFFF.
  bool String(std::wstring& out) {
    ++p;  // the opening quote
    while (p < t.size()) {
      unsigned char c = static_cast<unsigned char>(t[p]);
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return Fail("control character in string");
      if (c == '\\') {
        if (++p >= t.size()) return Fail("short escape");
        char e = t[p++];
        switch (e) {
          case '"': out.push_back(L'"'); break;
          case '\\': out.push_back(L'\\'); break;
          case '/': out.push_back(L'/'); break;
          case 'b': out.push_back(L'\b'); break;
          case 'f': out.push_back(L'\f'); break;
          case 'n': out.push_back(L'\n'); break;
          case 'r': out.push_back(L'\r'); break;
          case 't': out.push_back(L'\t'); break;
          case 'u': {
            unsigned v = 0;
            if (!Hex4(&v)) return false;
            // A high surrogate must be followed by a second escape holding the low half; the test
            // for six more bytes covers its backslash, u and digits. D83D with DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600. A half on its own is refused.
            if (v >= 0xD800 && v <= 0xDBFF && p + 6 <= t.size() && t[p] == '\\' && t[p + 1] == 'u') {
              p += 2;
              unsigned lo = 0;
              if (!Hex4(&lo)) return false;
              if (lo < 0xDC00 || lo > 0xDFFF) return Fail("unpaired surrogate");
              v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
            } else if (v >= 0xD800 && v <= 0xDFFF) {
              return Fail("unpaired surrogate");
            }
            out.push_back(static_cast<wchar_t>(v));
            break;
          }
          default: return Fail("bad escape");
        }
        continue;
      }
      // UTF-8.
      unsigned v;
      // The lead byte tells how many continuation bytes follow and supplies the top bits. For C3
      // A9, v starts as 3 with one extra byte, and (3 << 6) | 0x29 gives 0xE9.
      int extra;
      if (c < 0x80) { v = c; extra = 0; }
      else if ((c & 0xE0) == 0xC0) { v = c & 0x1F; extra = 1; }
      else if ((c & 0xF0) == 0xE0) { v = c & 0x0F; extra = 2; }
      else if ((c & 0xF8) == 0xF0) { v = c & 0x07; extra = 3; }
      else return Fail("bad UTF-8");
      ++p;
      for (int i = 0; i < extra; ++i, ++p) {
        if (p >= t.size() || (static_cast<unsigned char>(t[p]) & 0xC0) != 0x80)
          return Fail("bad UTF-8");
        v = (v << 6) | (static_cast<unsigned char>(t[p]) & 0x3F);
      }
      // Smallest code point allowed for each count of extra bytes, which rejects overlong forms:
      // C0 80 decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused in the
      // same test.
      static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
      if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return Fail("bad UTF-8");
      out.push_back(static_cast<wchar_t>(v));
    }
    return Fail("unterminated string");
  }
  // Gathers the run of characters that can occur in a number and requires strtod to use them all,
  // so "1-2" is taken whole and then refused. Value also sends unexpected characters here; they
  // give an empty run and "bad number".
  bool Number(double& out) {
    size_t s = p;
    if (p < t.size() && t[p] == '-') ++p;
    while (p < t.size() && (std::isdigit(static_cast<unsigned char>(t[p])) || t[p] == '.' ||
                            t[p] == 'e' || t[p] == 'E' || t[p] == '+' || t[p] == '-'))
      ++p;
    std::string n = t.substr(s, p - s);
    char* end = nullptr;
    out = std::strtod(n.c_str(), &end);
    if (n.empty() || !end || *end) return Fail("bad number");
    return true;
  }
  // Doesn't look at what follows the word; in "truex" the x is refused by the caller, which
  // expects a separator or the end.
  bool Word(const char* w) {
    size_t n = std::strlen(w);
    if (t.compare(p, n, w) != 0) return Fail("unknown word");
    p += n;
    return true;
  }
  // Picks the kind from the first character after blanks and leaves p right after the value, so
  // callers skip trailing blanks themselves.
  bool Value(JValue& v, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deep");
    Space();
    if (p >= t.size()) return Fail("unexpected end");
    char c = t[p];
    if (c == '{') {
      v.kind = JValue::kObject;
      ++p;
      Space();
      // The empty object is handled before the loop because the loop insists on a key. That also
      // refuses a trailing comma, as in {"a":1,}.
      if (p < t.size() && t[p] == '}') { ++p; return true; }
      for (;;) {
        Space();
        if (p >= t.size() || t[p] != '"') return Fail("expected a key");
        std::wstring key;
        if (!String(key)) return false;
        Space();
        if (p >= t.size() || t[p] != ':') return Fail("expected ':'");
        ++p;
        JValue member;
        if (!Value(member, depth + 1)) return false;
        std::string k;
        // Keys are narrowed to char for lookup by plain ASCII names; other characters become '?',
        // so different non-ASCII keys can end up equal.
        for (wchar_t ch : key) k.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        v.o.emplace_back(k, std::move(member));
        Space();
        if (p < t.size() && t[p] == ',') { ++p; continue; }
        if (p < t.size() && t[p] == '}') { ++p; return true; }
        return Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.kind = JValue::kArray;
      ++p;
      Space();
      // As with objects, the empty case comes first; in [1,] the closing bracket is then read as a
      // value and fails.
      if (p < t.size() && t[p] == ']') { ++p; return true; }
      for (;;) {
        JValue item;
        if (!Value(item, depth + 1)) return false;
        v.a.push_back(std::move(item));
        Space();
        if (p < t.size() && t[p] == ',') { ++p; continue; }
        if (p < t.size() && t[p] == ']') { ++p; return true; }
        return Fail("expected ',' or ']'");
      }
    }
    if (c == '"') { v.kind = JValue::kString; return String(v.s); }
    if (c == 't') { v.kind = JValue::kBool; v.b = true; return Word("true"); }
    if (c == 'f') { v.kind = JValue::kBool; return Word("false"); }
    if (c == 'n') { v.kind = JValue::kNull; return Word("null"); }
    v.kind = JValue::kNumber;
    return Number(v.n);
  }
};

}  // namespace

// Duplicate keys are all stored, and the first one wins here. The pointer refers into this value
// and lasts no longer than it does.
const JValue* JValue::Get(const char* key) const {
  for (const auto& kv : o)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

// Text after the value, other than blanks, is an error. On failure out may hold the part read so
// far, and error is written only then.
bool MPParseJson(const std::string& text, JValue& out, std::string* error) {
  Reader r{text, 0, {}};
  bool ok = r.Value(out, 0);
  if (ok) {
    r.Space();
    if (r.p != text.size()) ok = r.Fail("text after the value");
  }
  if (!ok && error) *error = r.err;
  return ok;
}

bool MPJsonFields::Fail(const char* key) {
  if (err.empty()) err = std::string("field \"") + key + "\" has the wrong kind";
  return false;
}

// A missing field succeeds and leaves *v as it was, so the caller's initial value acts as the
// default. An explicit null is of the wrong kind and fails. The other readers here follow the same
// rule.
bool MPJsonFields::Num(const JValue& o, const char* key, double* v) {
  const JValue* m = o.Get(key);
  if (!m) return true;
  if (m->kind != JValue::kNumber) return Fail(key);
  *v = m->n;
  return true;
}

bool MPJsonFields::Int(const JValue& o, const char* key, int* v) {
  double d = *v;
  if (!Num(o, key, &d)) return false;
  // Keeps the cast to int within range. Written as a negated range so that NaN would fail too.
  // Fractions are cut toward zero: 2.7 becomes 2.
  if (!(d >= -1e9 && d <= 1e9)) return Fail(key);
  *v = static_cast<int>(d);
  return true;
}

bool MPJsonFields::Bool(const JValue& o, const char* key, bool* v) {
  const JValue* m = o.Get(key);
  if (!m) return true;
  if (m->kind != JValue::kBool) return Fail(key);
  *v = m->b;
  return true;
}

bool MPJsonFields::Str(const JValue& o, const char* key, const wchar_t** v, int* len) {
  const JValue* m = o.Get(key);
  if (!m) return true;
  if (m->kind != JValue::kString) return Fail(key);
  // The caller gets a pointer into this stored copy, so the container must keep its strings in
  // place as more are added.
  strings.push_back(m->s);
  *v = strings.back().c_str();
  if (len) *len = static_cast<int>(m->s.size());
  return true;
}

bool MPJsonFields::Quad(const JValue& o, const char* key, double* q) {
  const JValue* m = o.Get(key);
  if (!m) return true;
  // Needs exactly four numbers. They are written one by one, so a bad third entry leaves the first
  // two already changed.
  if (m->kind != JValue::kArray || m->a.size() != 4) return Fail(key);
  for (size_t i = 0; i < 4; ++i) {
    if (m->a[i].kind != JValue::kNumber) return Fail(key);
    q[i] = m->a[i].n;
  }
  return true;
}

// Without a "font" field the name stays the fallback pointer, which is stored as it is and must
// outlive the font.
bool MPJsonFields::Font(const JValue& o, __MP_FONT& f, const wchar_t* fallback) {
  const wchar_t* name = fallback;
  if (!Str(o, "font", &name, nullptr)) return false;
  f.nFontType = 1;
  f.pszFontName = name;
  return Num(o, "size", &f.dFontSize) && Bool(o, "sub", &f.bFlag1) && Bool(o, "sup", &f.bFlag2) &&
         Num(o, "flag_size", &f.dFlagSize);
}

bool MPJsonFields::Atoms(const JValue& o, const char* key, const wchar_t* font,
                         const __MP_BASICATOM** out, int* count) {
  const JValue* m = o.Get(key);
  if (!m) return true;
  if (m->kind != JValue::kArray) return Fail(key);
  // Each call gets a list of its own, which stays in atoms after the return because the element
  // points at it.
  atoms.emplace_back();
  std::vector<__MP_BASICATOM>& list = atoms.back();
  for (const JValue& a : m->a) {
    if (a.kind != JValue::kObject) return Fail(key);
    __MP_BASICATOM atom;
    double box[4] = {0, 0, 0, 0};
    // "text" sets nTextLen and "len", read after it, replaces that, so the order of these two
    // reads matters.
    if (!Int(a, "kind", &atom.nKind) || !Str(a, "text", &atom.pszText, &atom.nTextLen) ||
        !Int(a, "len", &atom.nTextLen) || !Font(a, atom.font, font) || !Quad(a, "box", box) ||
        !Quad(a, "margins", atom.dMargin) || !Int(a, "valign", &atom.nVertAlign) ||
        !Int(a, "baseline", &atom.nBaselinePos) || !Bool(a, "turns", &atom.bTurnsWithText))
      return false;
    atom.rcBox = __MP_BOX{box[0], box[1], box[2], box[3]};
    // The list may move as it grows, so its address is handed out only after the loop.
    list.push_back(atom);
  }
  *out = list.data();
  *count = static_cast<int>(list.size());
  return true;
}

// Prints its own messages, prefixed with the tool's name, so callers just return on false. The
// size limit is tested on the bytes read, before parsing starts.
bool MPLoadJsonFile(const char* tool, const char* path, size_t maxBytes, JValue& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool, path);
    return false;
  }
  std::ostringstream buf;
  buf << file.rdbuf();
  const std::string text = buf.str();
  if (text.size() > maxBytes) {
    std::fprintf(stderr, "%s: %s is larger than %zu bytes\n", tool, path, maxBytes);
    return false;
  }
  std::string error;
  if (!MPParseJson(text, out, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, path, error.c_str());
    return false;
  }
  return true;
}

namespace {

// The base is given the input's strings and atoms, since the pointers placed in elements must
// still hold once this Mapper is gone.
struct Mapper : MPJsonFields {
  MPComplexInput& in;
  explicit Mapper(MPComplexInput& input) : MPJsonFields{input.strings, input.atoms, {}}, in(input) {}
  using MPJsonFields::Atoms;
  // Short form without a fallback font. It would hide the base's longer overload, hence the using
  // line above it.
  bool Atoms(const JValue& o, const char* key, const __MP_BASICATOM** out, int* count) {
    return Atoms(o, key, nullptr, out, count);
  }
  // Fields are read in one chain that stops at the first bad one, and the element is added only
  // when all were accepted. Absent fields keep the defaults of e.
  bool Element(const JValue& o) {
    if (o.kind != JValue::kObject) return Fail("elements");
    __MP_COMPLEXINFO e;
    double box[4] = {0, 0, 0, 0};
    if (!Int(o, "type", &e.nType) || !Int(o, "align", &e.nAlign) ||
        !Int(o, "spacing_mode", &e.nLineSpacingMode) || !Num(o, "spacing", &e.dLineSpacing) ||
        !Num(o, "para_spacing", &e.dParaSpacing) || !Num(o, "indent", &e.dFirstLineIndent) ||
        !Str(o, "text", &e.pszText, &e.nTextLen) || !Font(o, e.font) ||
        !Num(o, "tab", &e.dTabWidth) || !Num(o, "letter", &e.dLetterSpacing) ||
        !Num(o, "word", &e.dWordSpacing) || !Quad(o, "box", box) ||
        !Quad(o, "margins", e.dMargin) || !Int(o, "valign", &e.nVertAlign) ||
        !Int(o, "baseline", &e.nBaselinePos) || !Bool(o, "turns", &e.bTurnsWithText) ||
        !Atoms(o, "base", &e.pRubyBase, &e.nRubyBaseCount) ||
        !Atoms(o, "ruby", &e.pRubyText, &e.nRubyTextCount) ||
        !Int(o, "ruby_align", &e.nRubyAlign) || !Int(o, "ruby_position", &e.nRubyPosition) ||
        !Atoms(o, "atoms", &e.pAtoms, &e.nAtomCount) || !Bool(o, "fit", &e.bFitToLine) ||
        !Int(o, "lines", &e.nLineCount) || !Int(o, "offset", &e.nStartOffset))
      return false;
    e.rcBox = __MP_BOX{box[0], box[1], box[2], box[3]};
    in.elements.push_back(e);
    return true;
  }
};

}  // namespace

// The top-level fields are optional, but "elements" must be present and an array. On failure in
// may already hold elements read before the bad one.
bool MPReadComplexInput(const JValue& doc, MPComplexInput& in, std::string* error) {
  Mapper m(in);
  bool ok = doc.kind == JValue::kObject;
  if (!ok) m.err = "the document is not an object";
  ok = ok && m.Num(doc, "width", &in.width) && m.Num(doc, "height", &in.height) &&
       m.Int(doc, "env", &in.env) && m.Int(doc, "punctuation", &in.punctuation) &&
       m.Int(doc, "hyphenation", &in.hyphenation) && m.Bool(doc, "ignore_blanks", &in.ignoreBlanks);
  const JValue* els = ok ? doc.Get("elements") : nullptr;
  if (ok && (!els || els->kind != JValue::kArray)) ok = m.Fail("elements");
  // Stops at the first bad element, so the message names the field that failed there.
  if (ok)
    for (const JValue& e : els->a)
      if (!(ok = m.Element(e))) break;
  if (!ok && error) *error = m.err;
  return ok;
}
