// The tree reading shared by the wrong-question and Q&A category handlers.
#pragma once
#include <tinyxml.h>

#include <vector>

#include "libs/tools/qxstring.h"

namespace qx_category {

/// Result of a reply root: 0 success, 7 errno missing or not whole or another command, -1
/// errno other than 0.
inline int CheckRoot(const TiXmlElement* root, int command) {
  int err = 0;
  int no = 0;
  root->QueryIntAttribute("no", &no);
  if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return 7;
  if (err != 0) return -1;
  return no == command ? 0 : 7;
}

template <typename Node>
void ReadText(const TiXmlElement* e, Node& node) {
  if (const char* v = e->Attribute("id")) utf8ncpy(node.id, v, sizeof node.id - 1);
  if (const char* v = e->Attribute("title")) utf8ncpy(node.title, v, sizeof node.title - 1);
}

inline int ReadCount(const TiXmlElement* e, const char* name) {
  int v = 0;
  return e->QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : 0;
}

/// Reads the "item" children of e into out, depth first; a node keep(node) refuses hides its
/// whole subtree. Items below maxDepth levels are not read.
template <typename Node, typename Fill, typename Keep>
void ReadTree(const TiXmlElement* e, std::vector<Node>& out, int depth, int maxDepth, Fill fill,
              Keep keep) {
  if (depth > maxDepth) return;
  for (const TiXmlElement* c = e->FirstChildElement("item"); c; c = c->NextSiblingElement("item")) {
    Node node;
    ReadText(c, node);
    fill(c, node);
    if (!keep(node)) continue;
    if (c->FirstChild()) ReadTree(c, node.children, depth + 1, maxDepth, fill, keep);
    out.push_back(std::move(node));
  }
}

}  // namespace qx_category
