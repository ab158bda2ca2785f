// CEKNCXParser: reads the NCX navigation file into the base book's tree of navigation points.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/epub/CEKXMLParser.h"

#include <memory>
#include <string>
#include <vector>

class CEKBaseBook;
class COCFContainer;
struct __EKNCXPOINT;

class CEKNCXParser : public CEKXMLParser {
 public:
  CEKNCXParser();
  ~CEKNCXParser() override;
  /// Empties the book's top-level points, then reads them, down to kEKMaxNavPointDepth
  /// levels. 0 when a navMap was found;
  /// EKR_PKG_BADARG, EKR_PKG_EXTRACT, EKR_PKG_XML, EKR_PKG_NONAVMAP. Points closed before a
  /// failure stay in the book; points left open are freed.
  long Parse(COCFContainer* container, const CUnicodeString& path, CEKBaseBook* book);

  long OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes) override;
  long OnEndElement(const EK_XMLCHAR* name) override;
  long OnCharacter(const EK_XMLCHAR* text, int length) override;

 private:
  // kDeepNavPoint: a navPoint nested past kEKMaxNavPointDepth, left out with all it holds.
  enum State { kStart, kNcx, kNavMap, kNavPoint, kNavLabel, kContent, kText, kIgnore,
               kDeepNavPoint };
  void NewPoint(const EK_XMLCHAR** attributes);

  std::vector<State> m_states;
  CUnicodeString m_strPath;
  CEKBaseBook* m_pBook = nullptr;
  bool m_bNavMap = false;
  std::vector<std::unique_ptr<__EKNCXPOINT>> m_open;  // innermost last
  long m_nSequence = 0;
  std::wstring m_prefix;  // empty: none declared
};
