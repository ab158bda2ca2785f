// The binary schema (".bsg") of the SXC codec: numbered nodes (attributes, elements and
// model groups) with their names, value types, occurrence limits, attributes and children,
// and the sorted table of the elements that may be a document's root. Tables are read-only
// once built and shared: resource schemas through a process-wide cache keyed by their MD5
// digest, package schemas only under a key of their own (see GetReaderKey).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSXCLibStream;

enum SXC_NODE_KIND { SXC_ATTRIBUTE = 1, SXC_ELEMENT = 2, SXC_SEQUENCE = 3, SXC_CHOICE = 4, SXC_ALL = 5 };
enum SXC_DATA_TYPE { SXC_BOOL = 0, SXC_INT = 1, SXC_DOUBLE = 2, SXC_DOUBLE2 = 3, SXC_TEXT = 4 };

inline bool SXCIsTextType(int type) { return type >= 4 && type <= 6; }

typedef std::array<unsigned char, 16> MD5_VALUE;

class CSchemaNode {
 public:
  std::wstring name;
  int kind = 0;
  int dataType = SXC_TEXT;
  std::vector<const CSchemaNode*> attributes;
  std::vector<const CSchemaNode*> children;
  int maxOccurs = 1;  // -1 unbounded
  int minOccurs = 1;  // an attribute: 1 when required
  bool mixed = false;
  int index = 0;
  int optAttrCount = 0;
  int optChildCount = 0;

  bool IsReuired() const { return minOccurs > 0; }
  /// Whether an occurrence count is stored for this node where it is a child.
  bool NeedCount() const { return maxOccurs == -1 || (maxOccurs >= 2 && maxOccurs != minOccurs); }
  bool CanHaveText() const { return mixed || children.empty(); }
  bool IsGroup() const { return kind >= SXC_SEQUENCE && kind <= SXC_ALL; }
  int GetOptAttrCount() const { return optAttrCount; }
  int GetOptChildCount() const { return optChildCount; }
  const CSchemaNode* GetChild(int i) const {
    return i >= 0 && static_cast<size_t>(i) < children.size() ? children[static_cast<size_t>(i)] : nullptr;
  }
  const CSchemaNode* GetAttrByIndex(int i) const {
    return i >= 0 && static_cast<size_t>(i) < attributes.size() ? attributes[static_cast<size_t>(i)] : nullptr;
  }
};

class CSchemaNodeTable {
 public:
  /// Parses the bytes of a whole schema file: every count and index checked against the
  /// length, node kinds checked where they are referred to, no group reachable from itself
  /// through groups alone. Null with a reason on failure.
  static std::unique_ptr<CSchemaNodeTable> Parse(const unsigned char* data, size_t size,
                                                 std::string& error);

  const CSchemaNode* GetSchemaNode(int i) const {
    return i >= 0 && static_cast<size_t>(i) < m_nodes.size() ? &m_nodes[static_cast<size_t>(i)] : nullptr;
  }
  int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
  int GetElementTableLength() const { return static_cast<int>(m_elements.size()); }
  const CSchemaNode* GetRootNodeByIndex(int i) const {
    return i >= 0 && i < GetElementTableLength() ? m_elements[static_cast<size_t>(i)] : nullptr;
  }
  const CSchemaNode* GetDocumentRootNode(const wchar_t* name) const;
  int GetDocumentRootIndex(const CSchemaNode* node) const;

 private:
  std::vector<CSchemaNode> m_nodes;
  std::vector<const CSchemaNode*> m_elements;  // sorted by name
};

/// One codec's view of a schema: its digest and the node table (shared, never changed).
class CSchemaGraph {
 public:
  static constexpr size_t kDigestOffset = 22;
  static constexpr size_t kBodyOffset = 38;           // the digest covers the bytes from here
  static constexpr size_t kMaxSchemaBytes = 64 << 20;

  /// Loads from a file. shared: a resource schema, looked up and kept in the process cache
  /// (a cached digest costs a read of the first 38 bytes; a file loaded before and unchanged
  /// since, by its device, inode, size and times, costs a stat). Not shared: a package's schema,
  /// always read whole and kept by this graph alone. In both cases the digest must be the
  /// MD5 of the bytes from offset 38. 1 when a table is there, else 0. Throws
  /// "CFileStream -- Cannot open file!" for a file that cannot be opened.
  long OpenBinarySchema(const wchar_t* path, bool shared = true);
  long OpenBinarySchema(CSXCLibStream* stream, bool shared = true);
  /// The table of a digest some earlier graph put in the cache, or of a package schema's key
  /// (GetReaderKey); false (no table) otherwise.
  bool OpenBinarySchemaFromChecksum(const unsigned char* digest);

  const unsigned char* GetMD5Checksum() const { return m_digest.data(); }
  /// What names this schema to a later OpenBinarySchemaFromChecksum: the digest for a shared
  /// schema; for a package's, a key made from a strong hash of its whole file, so that a
  /// schema forged to another schema's MD5 can never be taken for it.
  const unsigned char* GetReaderKey() const { return m_key.data(); }
  bool HasTable() const { return m_table != nullptr; }
  const CSchemaNodeTable* GetTable() const { return m_table.get(); }
  int GetElementTableLength() const { return m_table ? m_table->GetElementTableLength() : -1; }
  const CSchemaNode* GetRootNodeByIndex(int i) const {
    return m_table ? m_table->GetRootNodeByIndex(i) : nullptr;
  }
  const CSchemaNode* GetDocumentRootNode(const wchar_t* name) const {
    return m_table ? m_table->GetDocumentRootNode(name) : nullptr;
  }
  int GetDocumentRootIndex(const CSchemaNode* node) const {
    return m_table ? m_table->GetDocumentRootIndex(node) : -1;
  }
  /// Why the last load failed ("" after a success).
  const std::string& GetError() const { return m_error; }

  /// Tables in the process cache (for tests).
  static size_t CachedTableCount();
  static bool IsCached(const unsigned char* digest);

 private:
  MD5_VALUE m_digest{};
  MD5_VALUE m_key{};
  std::shared_ptr<const CSchemaNodeTable> m_table;
  std::string m_error;
};

/// Builds ".bsg" files: nodes are added by kind and joined by index; Write gives the file's
/// bytes with the digest over the bytes from offset 38.
class CBinarySchemaWriter {
 public:
  int AddAttribute(const std::wstring& name, int dataType, bool required);
  int AddElement(const std::wstring& name, int dataType, int minOccurs, int maxOccurs, bool mixed);
  int AddGroup(int kind, int minOccurs, int maxOccurs);
  void AddAttributeTo(int element, int attribute);
  void AddChildTo(int parent, int child);
  void AddDocumentElement(int element);
  std::string Write() const;
  bool WriteFile(const wchar_t* path) const;

  /// A schema from a text description, one statement a line ('#' starts a comment):
  ///   attr LABEL NAME TYPE required|optional
  ///   elem LABEL NAME TYPE MIN MAX [mixed]
  ///   seq|choice|all LABEL MIN MAX
  ///   attrs ELEMLABEL LABEL...     children PARENTLABEL LABEL...     root LABEL...
  /// TYPE is bool, int, double or text (or a number); MAX -1 is unbounded.
  static bool FromText(const std::string& text, CBinarySchemaWriter& out, std::string& error);

 private:
  static bool ParseText(const std::string& text, CBinarySchemaWriter& out, std::string& error);
  struct Node {
    int kind = 0;
    std::wstring name;
    int dataType = SXC_TEXT;
    bool required = false;
    int minOccurs = 1;
    int maxOccurs = 1;
    bool mixed = false;
    std::vector<int> attributes;
    std::vector<int> children;
  };
  std::vector<Node> m_nodes;
  std::vector<int> m_roots;
};
