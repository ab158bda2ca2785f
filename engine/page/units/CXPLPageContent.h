// The pages of a document as their parts give them: the page tree (CXPLPages, page sets and
// leaves, sections), template pages, and a page's content: layers, blocks and tag points.
// Parsing on demand, the page cache and rendering come with the page layer.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/xml/parser/CXPLTextDataWriter.h"

#include <mutex>
#include <vector>

class CXPLActions;
class CXPLParserLogger;
class CXPLResource;
class CXPLGraphicRef;
class CXPLGraphicRefList;
class CXPLGRefAutoClipper;
class CXPLTimeLine;
class ICPKOutputSystem;
class IXEKCoreDependency;

/// Page blocks nested deeper than this are not walked (and the cut is logged).
constexpr int kXPLMaxBlockDepth = 64;

/// Defined with the animation classes, which sit above this layer.
void XPLDeleteTimeLine(CXPLTimeLine* timeLine);

/// A node of the page tree: a page or a set of pages.
class CXPLPageNode {
 public:
  virtual ~CXPLPageNode() = default;
};

/// A block of a layer: units and nested blocks with their layout.
class CXPLPageBlock : public CXPLBaseUnit {
 public:
  CXPLPageBlock() = default;
  ~CXPLPageBlock() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PAGEBLOCK; }
  void* QueryInterface(XEK_IID id) override;

  /// The union of what the children cover; empty children add nothing, so a block with no
  /// measured reference answers an empty (zero) box.
  __DK_BOX GetContentBoundary() const;
  /// Binds the children's references; nested blocks inherit the draw parameter id.
  void UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger, int depth = 0);
  /// Draws the children in order, depth first; device null only measures.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLGRefAutoClipper& clipper,
            const CXPLGraphicRefList* hidden, bool skipAnimated, IXEKCoreDependency* dependency,
            int depth = 0);

  XEK_PAGEBLOCKLAYOUT_TYPE m_nLayout = 0;
  XEK_PAGEBLOCKFLAG_TYPE m_nFlag = 0;
  long m_nInheritedDrawParam = 0;  // from the layer or the enclosing block when bound
  __DK_BOX m_boundary;
  CUnicodeString* m_pAnchorName = nullptr;  // owned
  // Owned with its items; graphic references and blocks
  std::vector<CXPLBaseUnit*>* m_pUnits = nullptr;
  std::vector<__XPL_TAGPOINT*>* m_pTagPoints = nullptr;  // owned with its items
};

/// One layer of a page's content.
class CXPLLayer : public CXPLObject {
 public:
  CXPLLayer() = default;
  ~CXPLLayer() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_LAYER; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKLayer, XEK_IID_IXEKLayerEditor)

  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLGRefAutoClipper& clipper,
            const CXPLGraphicRefList* hidden, bool skipAnimated, IXEKCoreDependency* dependency);
  void UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger);

  __XPL_LAYERTYPETAG m_type;
  XEK_PAGEBLOCKLAYOUT_TYPE m_nLayout = 0;
  long m_nDrawParam = 0;
  std::vector<CXPLPageBlock*>* m_pBlocks = nullptr;      // owned with its items
  std::vector<__XPL_TAGPOINT*>* m_pTagPoints = nullptr;  // owned with its items
};

/// The content of a page, table cell or pattern cell: its layers.
class CXPLContent : public CXPLObject {
 public:
  CXPLContent() = default;
  ~CXPLContent() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTENT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKContent, XEK_IID_IXEKContentEditor)
  long PostParse() { return 0; }
  /// The draw walk: layers, blocks and references in order, clips applied lazily and
  /// restored at the end; device null only measures.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, const CXPLGraphicRefList* hidden,
            bool skipAnimated, IXEKCoreDependency* dependency);

  std::vector<__XPL_TAGPOINT*>* m_pTagPoints = nullptr;  // owned with its items
  /// Binds every reference once, however many threads draw the content at once.
  void BindOnce(CXPLResource* resource, CXPLParserLogger* logger);
  long UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger);

  std::vector<CXPLLayer*>* m_pLayers = nullptr;          // owned with its items
  bool m_bMeasured = false;
  std::once_flag m_bound;
};

/// A page as its part gives it: its area, templates, resources, content, actions and time line.
/// Parsing on demand and rendering come with the page layer.
class CXPLPage : public CXPLObject {
 public:
  CXPLPage() = default;
  ~CXPLPage() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_PAGE; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKPage, XEK_IID_IXEKPageEditor)

  __XPL_PAGEAREA m_area;
  std::vector<long>* m_pTemplates = nullptr;          // owned; "Template" ids
  std::vector<CUnicodeString>* m_pPageRes = nullptr;  // owned copies; "PageRes" locations
  CXPLContent* m_pContent = nullptr;                  // owned
  CXPLActions* m_pActions = nullptr;                  // owned
  CXPLTimeLine* m_pTimeLine = nullptr;                // owned
};

/// One page of the page tree: its part and id.
class CXPLPageLeaf : public CXPLPageNode {
 public:
  CUnicodeString m_strBaseLoc;
  long m_nID = 0;
};

/// A set of pages and nested sets sharing templates.
class CXPLPageSet : public CXPLPageNode {
 public:
  CXPLPageSet() = default;
  ~CXPLPageSet() override;
  long PostParse() { return 0; }

  unsigned int m_nCount = 0;
  std::vector<long>* m_pTemplates = nullptr;  // owned; "Template" ids
  // Owned with its items; pages and sets in document order
  std::vector<CXPLPageNode*>* m_pNodes = nullptr;
};

/// A numbered section of the pages: title, page range, number style and affixes.
struct __XPL_PAGESECTION {
  CUnicodeString m_strTitle;
  unsigned int m_nFirstSeq = 0;
  unsigned int m_nLastSeq = 0;
  unsigned int m_nFirstNumber = 1;
  DK_PAGESECTION_NUMBERSTYLE_TYPE m_nNumberStyle = 0;
  CUnicodeString m_strPrefix;
  CUnicodeString m_strSuffix;
};

/// The sections of the pages.
struct CXPLPageSections {
  CXPLPageSections() = default;
  ~CXPLPageSections();
  CXPLPageSections(const CXPLPageSections&) = delete;
  CXPLPageSections& operator=(const CXPLPageSections&) = delete;

  std::vector<__XPL_PAGESECTION>* m_pSections = nullptr;  // owned copies
};

/// The page tree of a document and its sections.
struct CXPLPages {
  CXPLPages() = default;
  ~CXPLPages();
  CXPLPages(const CXPLPages&) = delete;
  CXPLPages& operator=(const CXPLPages&) = delete;
  long PostParse() { return 0; }

  CXPLPageSet* m_pPageSet = nullptr;        // owned
  CXPLPageSections* m_pSections = nullptr;  // owned
};

/// A template page: its part, name and place in front of or behind the pages.
class CXPLTemplatePage : public CXPLBaseUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TEMPLATEPAGE; }
  void* QueryInterface(XEK_IID id) override;

  CUnicodeString m_strBaseLoc;
  CUnicodeString m_strName;
  XEK_TEMPLATEPAGEZORDER_TYPE m_nZOrder = 0;
};
