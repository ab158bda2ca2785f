// Entry items, path-tree nodes and path normalisation.
#include "engine/storage/CEosZPRNode.h"

#include "engine/base/IEosStream.h"

#include <new>
#include <string>
#include <vector>

// Keeps a tree of named file and folder nodes, resets the entry items, and turns path text into
// one normal form. A node holds its children twice, in a list that gives enumeration order and in
// an index keyed by name, so adding or deleting must change both. The list also serves one shared
// cursor that FindFirstChild starts and FindNextChild advances; adding or deleting a child moves
// it to the end. The free GetAbsoluteFileLoc works on text alone and never consults the tree.
__ZPR_ENTRYITEM::~__ZPR_ENTRYITEM() { Disable(); }

void __ZPR_ENTRYITEM::Init() {
  enabled = 1;
  opType = DK_ITEM_OP_INSERT;
  revisionIndex = 0;
  linearizeId = -1;
  linearizeSeq = 0;
  spare = 0;
  dataStream.reset();
  srcDataOffset = dstDataOffset = 0;
  checkByte = 0;
  skippable = 0;
}

void __ZPR_ENTRYITEM::Disable() {
  enabled = 0;
  opType = DK_ITEM_OP_INSERT;
  dataStream.reset();
  codeCount = 0;
  checkByte = 0;
  srcDataOffset = dstDataOffset = 0;
}

bool __ZPR_ENTRYITEM::AddCode(unsigned char code) {
  // The item holds at most eight codes; a ninth is refused and the stored ones stay as they were.
  if (codeCount >= 8) return false;
  decorationCodes[codeCount++] = code;
  return true;
}

CEosZPRNode::CEosZPRNode(IEosNode* parent, const wchar_t* name, bool folder)
    : m_strName(name), m_pParent(parent), m_bFolder(folder) {
  m_cursor = m_children.end();
}

CEosZPRNode::~CEosZPRNode() {
  // A node owns its children, so deleting one frees the whole subtree below it.
  for (IEosNode* child : m_children) delete child;
}

IEosNode* CEosZPRNode::FindFirstChild() {
  m_cursor = m_children.begin();
  return m_cursor == m_children.end() ? nullptr : *m_cursor;
}

// Returns null until FindFirstChild has run, and again after a child is added or deleted, because
// both park the cursor at the end.
IEosNode* CEosZPRNode::FindNextChild() {
  if (m_cursor == m_children.end()) return nullptr;
  ++m_cursor;
  return m_cursor == m_children.end() ? nullptr : *m_cursor;
}

IEosNode* CEosZPRNode::FindChild(const wchar_t* name) const {
  if (!name) return nullptr;
  auto it = m_index.find(CUnicodeString(name));
  return it == m_index.end() ? nullptr : it->second;
}

// On success the node is either adopted or, if a file of that name exists, deleted in favour of
// the existing one; prepared becomes null both ways. On failure prepared is left untouched and
// still belongs to the caller.
long CEosZPRNode::AddNewFileChild(CEosZPRNode*& prepared, IEosNode*& out) {
  out = nullptr;
  if (!prepared || prepared->GetName().IsEmpty() || prepared->IsFolder()) return DKR_ZPR_NODEMISSING;
  auto it = m_index.find(prepared->GetName());
  if (it != m_index.end()) {
    // A file cannot take the name of an existing folder.
    if (it->second->IsFolder()) return DKR_ZPR_NODEMISSING;
    delete prepared;
    prepared = nullptr;
    out = it->second;
    return 0;
  }
  m_children.push_back(prepared);
  m_index[prepared->GetName()] = prepared;
  out = prepared;
  prepared = nullptr;
  m_cursor = m_children.end();
  return 0;
}

long CEosZPRNode::AddFileChild(const wchar_t* name, IEosNode*& out) {
  out = nullptr;
  if (!name || !*name) return DKR_ZPR_NODEMISSING;
  CEosZPRNode* node = new (std::nothrow) CEosZPRNode(this, name, false);
  if (!node) return DKR_OUTOFMEMORY;
  long rc = AddNewFileChild(node, out);
  // Still non-null only when AddNewFileChild refused the node, for example because a folder has
  // that name.
  delete node;  // null when adopted or dropped
  return rc;
}

long CEosZPRNode::AddFolderChild(const wchar_t* name, IEosNode*& out) {
  out = nullptr;
  if (!name || !*name) return DKR_ZPR_NODEMISSING;
  // Matches by name only, so an existing file of that name is returned as success too; callers
  // needing a folder must check IsFolder.
  if (IEosNode* existing = FindChild(name)) {
    out = existing;
    return 0;
  }
  CEosZPRNode* node = new (std::nothrow) CEosZPRNode(this, name, true);
  if (!node) return DKR_OUTOFMEMORY;
  m_children.push_back(node);
  m_index[node->GetName()] = node;
  m_cursor = m_children.end();
  out = node;
  return 0;
}

long CEosZPRNode::DeleteChild(const wchar_t* name) {
  if (!name || !*name) return DKR_ZPR_NODEDELETE;
  auto it = m_index.find(CUnicodeString(name));
  // Deleting a name that isn't there counts as success.
  if (it == m_index.end()) return 0;
  IEosNode* child = it->second;
  m_index.erase(it);
  m_children.remove(child);
  delete child;
  // The cursor may have pointed at the element just removed, so it is reset before anyone can
  // advance it.
  m_cursor = m_children.end();
  return 0;
}

long CEosZPRNode::GetAbsoluteFileLoc(CUnicodeString& out) const {
  if (IsRoot()) {
    out = L"/";
    return 0;
  }
  CUnicodeString text = m_strName;
  if (m_bFolder) text += L"/";
  // Builds the path from the leaf upwards, leaving out the root's own name: file c in b in a grows
  // from "c" to "b/c" to "a/b/c", then gains the leading slash.
  for (IEosNode* up = m_pParent; up && !up->IsRoot(); up = up->GetParent())
    text = up->GetName() + L"/" + text;
  out = L"/" + text;
  return 0;
}

// For example, "/a/./b/../c/" becomes "/a/c/". Out is emptied first and stays empty on failure.
long GetAbsoluteFileLoc(CUnicodeString& out, const CUnicodeString& path, const CUnicodeString& base) {
  out.Empty();
  if (path.IsEmpty()) return DKR_ZPR_BADPATH;
  CUnicodeString full = path;
  // No separator is inserted, so base must begin and end with one: "/a/" and "b" give "/a/b".
  if (path[0] != L'/' && path[0] != L'\\') full = base + path;
  // The limit applies to the joined text before dots are resolved, so 259 characters is the
  // longest accepted.
  if (full.Length() >= 260) return DKR_ZPR_BADPATH;
  // Segments between separators; the first character stands for the root separator.
  std::vector<std::wstring> segments;
  std::wstring current;
  bool trailing = false;  // the path names a folder
  const unsigned n = full.Length();
  wchar_t previous = L'/';
  for (unsigned i = 1; i <= n; ++i) {
    // One step past the end acts as a separator, which flushes the last segment through the same
    // branch.
    wchar_t ch = i < n ? full[i] : L'/';
    bool atEnd = i == n;
    switch (ch) {
      case 0: case L'|': case L'\t': case L'\n': case L'\r': case L'"': case L'*': case L':':
      case L'<': case L'>': case L'?':
        return DKR_ZPR_BADPATH;
      default: break;
    }
    if (ch == L'\\') ch = L'/';
    if (ch == L'/') {
      // A segment may not end in a space before a separator, so "/a /b" fails, while a space at
      // the very end of the path passes.
      if (previous == L' ' && !atEnd) return DKR_ZPR_BADPATH;
      if (!current.empty()) {
        if (current == L".") {
          // dropped
        } else if (current == L"..") {
          // Climbing past the root is an error rather than being clamped: "/a/../.." fails at the
          // second "..".
          if (segments.empty()) return DKR_ZPR_PATH_ABOVEROOT;
          segments.pop_back();
        } else {
          segments.push_back(current);
        }
        current.clear();
        trailing = !atEnd;
      } else if (!atEnd) {
        trailing = true;
      }
      if (!atEnd) previous = L'/';
      continue;
    }
    if (ch == L' ' && previous == L'/') return DKR_ZPR_BADPATH;
    current.push_back(ch);
    trailing = false;
    previous = ch;
  }
  // Trailing separator: whether the given path ended with one (after '.'/'..' it is kept).
  wchar_t last = full[n - 1];
  trailing = (last == L'/' || last == L'\\') && n > 1;
  if (n > 1 && !trailing) {
    // A path ending in a "." or ".." segment names the folder reached.
    unsigned k = n;
    unsigned dots = 0;
    // Counts the dots ending the path: "/a/b/.." has two after a separator and gives "/a/", while
    // "/a/b.." is an ordinary name and gets no slash.
    while (k > 0 && full[k - 1] == L'.') { --k; ++dots; }
    if ((dots == 1 || dots == 2) && k > 0 && (full[k - 1] == L'/' || full[k - 1] == L'\\'))
      trailing = true;
  }
  std::wstring result = L"/";
  for (size_t i = 0; i < segments.size(); ++i) {
    result += segments[i];
    if (i + 1 < segments.size() || trailing) result += L'/';
  }
  out = result.c_str();
  return 0;
}
