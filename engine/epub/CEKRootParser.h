// CEKRootParser: reads META-INF/container.xml for the paths of the package documents.
#pragma once
#include "engine/epub/CEKXMLParser.h"
#include "engine/base/CUnicodeString.h"

#include <vector>

class COCFContainer;

class CEKRootParser : public CEKXMLParser {
 public:
  CEKRootParser();
  /// Appends every non-empty rootfile "full-path" to out, in document order. 0 when one was
  /// found; EKR_PKG_BADARG, EKR_PKG_EXTRACT, EKR_PKG_XML, EKR_PKG_NOROOTFILE.
  long Parse(COCFContainer* container, const CUnicodeString& path,
             std::vector<CUnicodeString>* out);

  long OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes) override;
  long OnEndElement(const EK_XMLCHAR* name) override;

 private:
  enum State { kStart, kContainer, kRootfiles, kLeaf, kIgnore };
  std::vector<State> m_states;
  std::vector<CUnicodeString>* m_pOut = nullptr;
  CUnicodeString m_strPath;
  bool m_bFound = false;
};
