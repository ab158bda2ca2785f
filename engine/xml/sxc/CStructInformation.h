// CStructInformation: the structure section as the compressor walks a document. Each schema
// node met opens a node here; when it closes it is checked against the schema and reduced to
// its encoded bytes, so only the open path and the bytes of closed children are ever held.
#pragma once

#include "engine/xml/sxc/CSchemaGraph.h"

#include <memory>
#include <string>
#include <vector>

class CStructInformation {
 public:
  CStructInformation();
  ~CStructInformation();
  CStructInformation(const CStructInformation&) = delete;
  CStructInformation& operator=(const CStructInformation&) = delete;

  /// Opens a node for schema node at position pos among its parent's schema children.
  void AddChild(const CSchemaNode* node, int pos);
  /// Marks attribute i (schema order) of the open element present.
  void SetAttributePresent(int i);
  /// Closes the open node: remove drops it (a tentative group that matched nothing); else it
  /// is encoded. False when it cannot be encoded so that it decodes to the same document
  /// (GetError says why); the document must then be refused.
  bool MoveToParent(bool remove);
  int Depth() const { return static_cast<int>(m_stack.size()) - 1; }

  /// Whether a structure section is written at all.
  bool HasStruct(const CSchemaGraph* schema) const;
  /// The structure section's bytes before deflation. False for no document element or a
  /// root position with no varint form.
  bool WriteStructInformation(const CSchemaGraph* schema, std::string& out);
  const std::string& GetError() const { return m_error; }

 private:
  struct Node;
  struct Run;
  bool Encode(Node& n);
  bool EncodeChildRuns(const CSchemaNode* schema, const std::vector<Run>& runs, std::string& out);
  bool PutCount(const CSchemaNode* child, uint32_t times, std::string& out);
  bool EmptyOccurrence(const CSchemaNode* group, std::string& out, int depth);
  bool Fail(const char* why, const CSchemaNode* at);
  void Recycle(std::unique_ptr<Node> n);
  std::unique_ptr<Node> m_root;      // document level; its open child is the document element
  std::unique_ptr<Node> m_document;  // the document element once closed
  std::vector<Node*> m_stack;
  std::vector<std::unique_ptr<Node>> m_free;  // closed nodes, for the next ones to open
  std::vector<bool> m_bits, m_present;         // Encode's scratch
  std::string m_error;
};
