// QXQACategory: the process-wide Q&A category handler; so far only what log-in needs, the
// forgetting of the loaded tree when another account signs in.
#pragma once
#include <memory>
#include <string>
#include <vector>

/// Main thread. Lives for the process.
class QXQACategory {
 public:
  /// One node of the category tree.
  struct Node {
    std::string id;
    std::string title;
    std::vector<Node> children;
  };

  static QXQACategory* GetInstance();

  /// Marks the tree as not loaded and frees it, so the next request fetches it again.
  void ClearTree();
  bool IsTreeLoaded() const { return m_tree != nullptr; }
  /// Takes a freshly fetched tree.
  void SetTree(std::unique_ptr<Node> tree) { m_tree = std::move(tree); }
  const Node* Tree() const { return m_tree.get(); }

 private:
  QXQACategory() = default;
  std::unique_ptr<Node> m_tree;
};
