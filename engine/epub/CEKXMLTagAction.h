// The tag actions: the element-specific half of the page parser. Each decides where running
// text is cut, which control pieces mark its element in the flat piece list, and which
// records (breaks, tables, links, images, drawings) hang off them. Actions hold no parse
// state, so one set serves every parser.
#pragma once
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/EKPieceModel.h"

#include <vector>

class CE2XBookPageParser;

class CEKXMLTagActionBase {
 public:
  explicit CEKXMLTagActionBase(EK_XHTMLTAG_TYPE tag = 0) : m_tag(tag) {}
  virtual ~CEKXMLTagActionBase() = default;
  virtual long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs);
  virtual long OnEndElement(CE2XBookPageParser* parser);
  EK_XHTMLTAG_TYPE Tag() const { return m_tag; }

  /// The action of a registered element, or null when it needs none.
  static CEKXMLTagActionBase* Find(EK_XHTMLTAG_TYPE tag);

 protected:
  EK_XHTMLTAG_TYPE m_tag;
};

class CEKBodyTagAction : public CEKXMLTagActionBase {
 public:
  using CEKXMLTagActionBase::CEKXMLTagActionBase;
  long OnEndElement(CE2XBookPageParser* parser) override;
};

class CEKHyperlinkTagAction : public CEKXMLTagActionBase {
 public:
  using CEKXMLTagActionBase::CEKXMLTagActionBase;
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;
  long OnEndElement(CE2XBookPageParser* parser) override;
};

class CEKCtrlPieceTagAction : public CEKXMLTagActionBase {
 public:
  CEKCtrlPieceTagAction(EK_XHTMLTAG_TYPE tag, EK_HTMLPIECE_TYPE kind)
      : CEKXMLTagActionBase(tag), m_pieceKind(kind) {}
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;
  long OnEndElement(CE2XBookPageParser* parser) override;
  static std::unique_ptr<__EKHTMLBRINFO> ParseBRAttrs(CE2XBookPageParser* parser,
                                                     const EK_XMLCHAR** attrs);
  /// A table record for table, a cell record for the row and cell elements, else none.
  static EKPieceContent ParseTableAttrs(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs,
                                        EK_XHTMLTAG_TYPE tag);

 private:
  EK_HTMLPIECE_TYPE m_pieceKind;
};

class CEKControlTagAction : public CEKXMLTagActionBase {
 public:
  using CEKXMLTagActionBase::CEKXMLTagActionBase;
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;
  long OnEndElement(CE2XBookPageParser* parser) override;
};

class CEKImageTagAction : public CEKXMLTagActionBase {
 public:
  CEKImageTagAction(EK_XHTMLTAG_TYPE tag, const EK_XMLCHAR* source)
      : CEKXMLTagActionBase(tag), m_source(source) {}
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;
  long OnEndElement(CE2XBookPageParser* parser) override;

 private:
  const EK_XMLCHAR* m_source;
};

class CEKSVGBlockTagAction : public CEKXMLTagActionBase {
 public:
  using CEKXMLTagActionBase::CEKXMLTagActionBase;
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;
  long OnEndElement(CE2XBookPageParser* parser) override;
  long DoParsePreserveAspectRatio(const CUnicodeString& value, __EKGRAPHVIEWBOX& box) const;
};

class CEKSVGImageTagAction : public CEKXMLTagActionBase {
 public:
  using CEKXMLTagActionBase::CEKXMLTagActionBase;
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;
};

class CEKSVGTagAction : public CEKXMLTagActionBase {
 public:
  using CEKXMLTagActionBase::CEKXMLTagActionBase;
  long OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) override;

  /// Path data into items; answers how many were appended. Arcs become cubic segments.
  static long PathStrToList(const EK_XMLCHAR* data, std::vector<__DKPATHDATA>& out);
  /// One command over its numbers; current and lastControl carry the pen between commands,
  /// start the first point of the open subpath.
  static long PathStrToList(wchar_t command, const std::vector<double>& numbers,
                            std::vector<__DKPATHDATA>& out, __DK_POS& current,
                            __DK_POS& lastControl, __DK_POS& start);
  /// Numbers taken in x, y pairs whatever separates them; a lone last number is dropped.
  static long PointStrToList(const EK_XMLCHAR* points, std::vector<__DK_POS>& out);
  /// The numbers of a path or point list as SVG writes them: optional sign, digits, fraction,
  /// exponent; white space and commas separate, and a sign or a second '.' starts a new one.
  /// Scanning stops at the first character that fits none of that (a command letter included)
  /// and answers its position.
  static const EK_XMLCHAR* ReadNumbers(const EK_XMLCHAR* p, std::vector<double>& out);
};

/// An attribute length: '%' gives percent and the number before it, otherwise pixels and the
/// number at the start.
void EKReadLengthAttr(const EK_XMLCHAR* value, __EKCSSDVALUE& out);
