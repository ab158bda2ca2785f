// CXMLDOMDocument and CEosXMLParser. TinyXML parses recursively, one frame per nesting level,
// so input is measured before it is handed over: too large or too deep is refused.
#include "engine/xml/dom/CXMLDOMDocument.h"

#include "engine/base/DKValueText.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

// Deletes the TinyXML tree only when m_bOwned is set, as CreateRootNode does for the tree it
// builds.
CXMLDOMDocument::~CXMLDOMDocument() {
  if (m_bOwned) delete m_pDoc;
}

// Works only while there is no tree; a second call or an empty name gives null. The tree owns the
// new element, while the returned handle is a separate heap object that the caller deletes, as
// GetNodeOfXPath does.
CXMLDOMNode* CXMLDOMDocument::CreateRootNode(const CUnicodeString& name) {
  if (name.IsEmpty() || m_pDoc) return nullptr;
  m_pDoc = new TiXmlDocument;
  m_bOwned = true;
  TiXmlNode* root = m_pDoc->LinkEndChild(new TiXmlElement(XMLDOMToUTF8(name.GetBuffer()).c_str()));
  CXMLDOMNode* handle = new CXMLDOMNode;
  handle->SetNodeInDOMTree(root);
  return handle;
}

long CXMLDOMDocument::GetRootElement(CXMLDOMNode* out) const {
  if (!out) return DKR_INVALIDARG;
  TiXmlElement* root = m_pDoc ? m_pDoc->FirstChildElement() : nullptr;
  if (!root) return DKR_FAILED;
  out->SetNodeInDOMTree(root);
  return DKR_OK;
}

namespace {

struct Step {
  std::wstring name;
  // Counts from 1 among children of the same name.
  int index;
};

// "/A/B[2]/C" into steps; false for any malformed step.
bool SplitPath(const CUnicodeString& path, std::vector<Step>& steps) {
  if (path.IsEmpty()) return false;
  std::wstring p(path.GetBuffer(), path.Length());
  if (p[0] != L'/' || p.back() == L'/') return false;
  size_t start = 1;
  while (start <= p.size()) {
    size_t end = p.find(L'/', start);
    if (end == std::wstring::npos) end = p.size();
    std::wstring s = p.substr(start, end - start);
    if (s.empty()) return false;
    Step step{s, 1};
    size_t open = s.find(L'[');
    size_t close = s.find(L']');
    if (open != std::wstring::npos || close != std::wstring::npos) {
      // Brackets must come as a pair with the closing one last: B[2] gives name B and index 2, a
      // bare B keeps index 1, and [2], B[0] or B[2]x fails the whole path.
      if (open == std::wstring::npos || close != s.size() - 1 || close < open) return false;
      step.name = s.substr(0, open);
      step.index = Str2Int(s.substr(open + 1, close - open - 1).c_str());
      if (step.name.empty() || step.index < 1) return false;
    }
    steps.push_back(step);
    start = end + 1;
  }
  return !steps.empty();
}

}  // namespace

// Walks down from the root one step at a time. With findOnly nothing is created; otherwise missing
// children are added, and the root too when there is no tree yet. The out handle is set only on
// success.
long CXMLDOMDocument::GetNodeOfXPath(const CUnicodeString& path, CXMLDOMNode* out,
                                     bool findOnly) {
  if (!out) return DKR_INVALIDARG;
  std::vector<Step> steps;
  if (!SplitPath(path, steps)) return DKR_FAILED;
  if (!m_pDoc || !m_pDoc->FirstChildElement()) {
    // A tree without a root element is refused even when creating, because CreateRootNode needs
    // m_pDoc to be null.
    if (findOnly || m_pDoc) return DKR_FAILED;
    delete CreateRootNode(CUnicodeString(steps[0].name.c_str()));
  }
  TiXmlElement* node = m_pDoc->FirstChildElement();
  if (!node || XMLDOMFromUTF8(node->Value()).Compare(steps[0].name.c_str()) != 0)
    return DKR_FAILED;
  // Shared by all steps of the call, so a large index, or several of them, cannot add more than
  // kMaxCreatedElements elements below the root.
  int budget = kMaxCreatedElements;
  for (size_t i = 1; i < steps.size(); ++i) {
    CXMLDOMNode current;
    current.SetNodeInDOMTree(node);
    CXMLDOMNode child;
    CUnicodeString name(steps[i].name.c_str());
    if (current.GetElementChildByName(name, &child, steps[i].index) == DKR_OK) {
      node = child.Node()->ToElement();
      continue;
    }
    if (findOnly) return DKR_FAILED;
    int have = 0;
    std::string utf8 = XMLDOMToUTF8(steps[i].name.c_str());
    for (TiXmlElement* e = node->FirstChildElement(utf8.c_str()); e;
         e = e->NextSiblingElement(utf8.c_str()))
      ++have;
    // An index can exist only if its earlier siblings do, so the gap is filled: for B[5] with two
    // B children present, three are added and the last one becomes the current node.
    int missing = steps[i].index - have;
    if (missing > budget) return DKR_FAILED;
    budget -= missing;
    TiXmlNode* last = nullptr;
    for (int k = 0; k < missing; ++k) last = node->LinkEndChild(new TiXmlElement(utf8.c_str()));
    if (!last) return DKR_FAILED;
    node = last->ToElement();
  }
  out->SetNodeInDOMTree(node);
  return DKR_OK;
}

long CXMLDOMDocument::GetTextOfXPath(const CUnicodeString& path, CUnicodeString& text) {
  CXMLDOMNode node;
  if (!m_pDoc || path.IsEmpty() || GetNodeOfXPath(path, &node, true) != DKR_OK)
    return DKR_FAILED;
  node.GetText(text, false);
  return DKR_OK;
}

// Creates the path where it is missing, unlike GetTextOfXPath, which only looks.
long CXMLDOMDocument::SetTextOfXPath(const CUnicodeString& path, const CUnicodeString& text) {
  CXMLDOMNode node;
  if (path.IsEmpty() || GetNodeOfXPath(path, &node, false) != DKR_OK) return DKR_FAILED;
  return node.SetText(text, false);
}

// Encoding 0 gives UTF-8 and 1 gives UTF-16 little-endian with a byte order mark; other values
// fail, leaving a null buffer and length 0. The caller frees the buffer with ReleaseBuffer. The
// length leaves out the terminating zeros.
bool CXMLDOMDocument::SaveXML(int encoding, unsigned char*& buffer, long& length) const {
  buffer = nullptr;
  length = 0;
  if (!m_pDoc || (encoding != 0 && encoding != 1)) return false;
  TiXmlPrinter printer;
  printer.SetIndent("");
  printer.SetLineBreak("");
  m_pDoc->Accept(&printer);
  std::string text(printer.CStr(), printer.Size());
  if (encoding == 0) {
    buffer = new unsigned char[text.size() + 1];
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    length = static_cast<long>(text.size());
    return true;
  }
  CUnicodeString wide = XMLDOMFromUTF8(
      ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + text).c_str());
  std::vector<uint16_t> units;
  units.reserve(wide.Length() + 1);
  for (unsigned i = 0; i < wide.Length(); ++i) {
    uint32_t c = static_cast<uint32_t>(wide[i]);
    // Split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper part 0x3D gives
    // 0xD83D and whose low ten bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 | (c >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(c));
    }
  }
  size_t bytes = 2 + units.size() * 2;
  buffer = new unsigned char[bytes + 2];
  buffer[0] = 0xFF;
  buffer[1] = 0xFE;
  for (size_t i = 0; i < units.size(); ++i) {
    buffer[2 + 2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    buffer[3 + 2 * i] = static_cast<unsigned char>(units[i] >> 8);
  }
  buffer[bytes] = buffer[bytes + 1] = 0;
  length = static_cast<long>(bytes);
  return true;
}

void CXMLDOMDocument::ReleaseBuffer(unsigned char* buffer) { delete[] buffer; }

// ---- CEosXMLParser

namespace {

bool IsWellFormedUTF8(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    unsigned c = *p;
    // The lead byte sets how many continuation bytes must follow: 0xC3 one, 0xE2 two, 0xF0 three.
    // Bytes 0x80 to 0xC1 and from 0xF5 up cannot start a sequence and give -1.
    int extra = c < 0x80 ? 0 : (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2
              : (c >= 0xF0 && c < 0xF5) ? 3 : -1;
    if (extra < 0 || end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += extra + 1;
  }
  return true;
}

// TinyXML keeps this switch in one process-wide variable that every parse reads: written
// once, before any parse, it is never written while a document opens on another thread.
void KeepWhiteSpace() {
  static std::once_flag once;
  std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

}  // namespace

int CEosXMLParser::Initialize() {
  KeepWhiteSpace();
  return 1;  // ready (a flag, not a result code)
}

// Scans the text in a loop, without recursion, and returns the deepest level, or -1 as soon as it
// passes limit. An element holding one empty-element tag and one ordinary childless element gives
// 2.
int CEosXMLParser::NestingDepth(const char* data, size_t size, int limit) {
  int depth = 0, deepest = 0;
  size_t i = 0;
  // Moves i just past the next end string, or to size if there is none, which ends the scan.
  auto skipPast = [&](const char* end) {
    const char* found = nullptr;
    size_t n = std::strlen(end);
    for (size_t k = i; k + n <= size; ++k)
      if (std::memcmp(data + k, end, n) == 0) {
        found = data + k;
        break;
      }
    i = found ? static_cast<size_t>(found - data) + n : size;
  };
  while (i < size) {
    if (data[i] != '<') {
      ++i;
      continue;
    }
    // Comments and CDATA are tested before the general '!' case, which stops at the first '>',
    // because they may contain that character and text that looks like tags.
    if (size - i >= 4 && std::memcmp(data + i, "<!--", 4) == 0) {
      skipPast("-->");
    } else if (size - i >= 9 && std::memcmp(data + i, "<![CDATA[", 9) == 0) {
      skipPast("]]>");
    } else if (size - i >= 2 && (data[i + 1] == '?' || data[i + 1] == '!')) {
      skipPast(">");
    } else if (size - i >= 2 && data[i + 1] == '/') {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      // A start tag: quotes may hold '>' or "/>".
      char quote = 0;
      size_t k = i + 1;
      for (; k < size; ++k) {
        char c = data[k];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // An empty-element tag adds no level, since no end tag follows to take it off again. A tag
      // cut off by the end of the data does count.
      bool empty = k < size && data[k - 1] == '/';
      if (!empty && ++depth > deepest) deepest = depth;
      if (deepest > limit) return -1;
      i = k + 1;
    }
  }
  return deepest;
}

// Takes UTF-8 or UTF-16 little-endian and brings both to UTF-8, on which the later checks run
// before TinyXML sees it. Null means refused or not parsed.
CXMLDOMDocument* CEosXMLParser::OpenXMLForDocument(const unsigned char* data, long size) {
  if (!data || size < 5 || size > kMaxBytes) return nullptr;
  std::string utf8;
  if (data[0] == 0xFF && data[1] == 0xFE) {
    if (data[2] == 0 && data[3] == 0) return nullptr;  // UTF-32
    data += 2;
    size -= 2;
  } else if (!(data[0] == '<' && data[1] == 0 && data[2] == '?')) {
    utf8.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  }
  // Empty here means UTF-16, found by its byte order mark or by a two-byte '<' followed by '?';
  // the UTF-8 branch has copied at least five bytes.
  if (utf8.empty()) {
    // UTF-16 little-endian: pairs joined, a lone surrogate read as U+FFFD.
    std::wstring wide;
    long units = size / 2;
    for (long i = 0; i < units; ++i) {
      uint32_t u = data[2 * i] | (data[2 * i + 1] << 8);
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
        uint32_t v = data[2 * i + 2] | (data[2 * i + 3] << 8);
        if (v >= 0xDC00 && v < 0xE000) {
          // For example, 0xD83D and 0xDE00 join to 0x1F600.
          wide += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          ++i;
          continue;
        }
      }
      if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
      if (u == 0) break;
      wide += static_cast<wchar_t>(u);
    }
    utf8 = XMLDOMToUTF8(wide.c_str());
    if (utf8.empty()) return nullptr;
  }
  utf8.resize(std::strlen(utf8.c_str()));  // TinyXML reads up to the first zero byte
  // TinyXML steps over a multibyte sequence by its lead byte alone, so a truncated one at
  // the end walks it past the terminator: only well-formed UTF-8 goes in.
  if (!IsWellFormedUTF8(utf8)) return nullptr;
  if (NestingDepth(utf8.data(), utf8.size(), kMaxDepth) < 0) return nullptr;
  // Covers callers that did not run Initialize first; the once flag makes a repeated call do
  // nothing.
  KeepWhiteSpace();
  TiXmlDocument* doc = new TiXmlDocument;
  doc->Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc->Error()) {
    delete doc;
    return nullptr;
  }
  return new CXMLDOMDocument(doc);
}
