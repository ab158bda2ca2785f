// CDataManager: the values of one document per schema node in their binary form, and the
// data section made of them: large nodes deflated alone, the rest in three groups by type.
#pragma once

#include "engine/xml/sxc/CSchemaGraph.h"

#include <map>
#include <string>

class CZipFileStream;

class CDataManager {
 public:
  static constexpr size_t kLargeEntry = 16384;  // data of this size or more is deflated alone

  /// Appends one value of node from its UTF-8 text. False when the text is not a value of
  /// the node's type (an empty or malformed number, a bool other than true/false/1/0).
  bool AddValue(const CSchemaNode* node, const std::string& text);
  bool HasData() const { return !m_data.empty(); }
  /// Writes part 1 (the deflated values) and part 2 (the reserved byte, the compression byte
  /// and the deflated index) at the stream's position. False when the file fails.
  bool WriteAllDataToFileStream(CZipFileStream* out, long& part1Length, long& part2Offset,
                                long& part2Length) const;
  /// The value bytes of one node (for tests).
  const std::string* Find(int nodeIndex) const;

 private:
  std::map<int, std::string> m_data;  // by node index, so written in ascending order
  std::map<int, int> m_types;         // node index to its value type
};

/// Text conversions of typed values; both directions round-trip every double exactly and
/// ignore the locale.
bool SXCParseBool(const std::string& text, bool& out);
bool SXCParseInt(const std::string& text, int32_t& out);
bool SXCParseDouble(const std::string& text, double& out);
std::string SXCFormatDouble(double v);
