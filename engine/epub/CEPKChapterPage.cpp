// Building a chapter's page records into pages of the book's in-memory document: one page with
// one layer and one block, text runs as text units drawn in shared colour draw parameters, images
// from their extracted files, SVG drawings as path and image units under their placement matrix,
// links as URI actions, and the borders and backgrounds that cross pages as path units beneath
// the content. A document call that fails drops only the unit it was building.
//
// Pages are deleted through the document editor and freed at once: the in-memory document is
// never saved, so nothing of a deleted page may stay in the editors' list of changed parts.
#include "engine/epub/CEPKChapter.h"

#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/epub/CEPKBook.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

/// The editor of the object behind a model object or any of its interfaces (id 0 answers the
/// object).
template <typename Editor, typename Face>
Editor* EditorOf(Face* face) {
  // The interface query comes first because a face need not be a CXPLObject pointer itself. A null
  // face, an object without an editor and an editor of another class all come out as null, so
  // callers chain these calls and test only the last pointer.
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<Editor*>(object->GetEditorObj()) : nullptr;
}

const __DK_ARGBCOLOR kOpaqueBlack = {255, 0, 0, 0};

/// The folder of a page part ("/Doc_1/Page_3(2)/" of "/Doc_1/Page_3(2)/Content.xml"), empty
/// for a location without one.
CUnicodeString PageFolder(const CUnicodeString& location) {
  // Asking for a slash beyond index 0 also rules out a part lying directly in the root:
  // "/Content.xml" gives an empty folder, and DeletePage then releases no names. The trailing
  // slash is kept because "/Doc_1/Page_3" without it would also be the beginning of
  // "/Doc_1/Page_30/".
  const int slash = location.ReverseFind(L'/');
  return slash > 0 ? location.Left(static_cast<unsigned>(slash) + 1) : CUnicodeString();
}

__DK_ARGBCOLOR ToARGB(const __EKCOLORINFO& c) {
  // A colour of any other kind, the default one included, has no usable components here and
  // becomes opaque black.
  if (c.kind != EK_COLOR_RGB) return kOpaqueBlack;
  return __DK_ARGBCOLOR{c.alpha, c.red, c.green, c.blue};
}

}  // namespace

// ---- The page object

void CEPKChapter::TryToBuildPage(__EKPAGEDATA& record) {
  CXPLDocument* doc = m_pBook->GetDocument();
  auto* docEditor = EditorOf<CXPLDocumentEditor>(doc);
  if (!docEditor) return;
  CXPLObject* made = nullptr;
  // The page is appended behind the document's last one, so its number in the document says
  // nothing about its number in the chapter: with five pages alive, page 2 of a chapter may become
  // document page 6.
  if (docEditor->InsertPage(doc->GetPageCount() + 1, nullptr, made) != 0 || !made) return;
  // Record and map learn of the page as soon as it exists. A later step that fails then still
  // leaves a page that can be found and deleted through its record, with the editors it did not
  // reach left null.
  record.page = made;
  m_recordOfPage[made] = &record;
  auto* page = dynamic_cast<CXPLPage*>(made);
  auto* pageEditor = EditorOf<CXPLPageEditor>(page);
  if (!page || !pageEditor) return;
  record.resourceEditor =
      EditorOf<CXPLResourceCollectionFullEditor>(pageEditor->CreatResourceCollection());
  // A box without width or height, such as the initial all-zero one, is not set on the page.
  if (m_pageBox.x1 != m_pageBox.x0 && m_pageBox.y1 != m_pageBox.y0) {
    pageEditor->SetPageBox(0, m_pageBox);
    pageEditor->SetPageBox(1, m_pageBox);
  }
  auto* content = EditorOf<CXPLContentEditor>(page->GetContent());
  IXEKLayer* layer = nullptr;
  IXEKPageBlock* block = nullptr;
  // The block editor is set only when both the layer and its block could be made. Otherwise it
  // stays null and GetOrCreatePage hands the page out without content.
  if (content && content->AddLayer(layer) == 0) {
    auto* layerEditor = EditorOf<CXPLLayerEditor>(layer);
    if (layerEditor && layerEditor->AddPageBlock(block) == 0)
      record.blockEditor = EditorOf<CXPLPageBlockEditor>(block);
  }
  pageEditor->EndBatchUpdate();
}

// Fetches page n, counted from 1, and builds it from its record only if no page object exists. A
// page that was given back but not yet deleted is therefore handed out again unchanged. A number
// outside the records gives null.
CXPLObject* CEPKChapter::GetOrCreatePage(long n) {
  if (n < 1 || n > static_cast<long>(m_pages.size())) return nullptr;
  __EKPAGEDATA& record = *m_pages[static_cast<size_t>(n - 1)];
  if (!record.page) {
    TryToBuildPage(record);
    if (!record.page) return nullptr;
    // The Parse methods use both editors without testing them, so nothing is drawn unless both
    // exist.
    if (record.resourceEditor && record.blockEditor) {
      // Cross-page drawings are inserted at the front of the block while content is added with
      // AddGraphicRef. With layer 1 placed first and layer 3 last, the order from the bottom up is
      // layer 3, layer 1, content. Swapping the two calls would let the block layer's fills cover
      // the inline ones.
      ParseCrossPageGraphs(n, record, 1);
      for (const __EKPAGECONTENTITEM& item : record.content) {
        if (item.node) {
          if (item.node->kind == 1) {
            ParseImage(record, *item.node);
          } else if (item.node->kind == 0) {
            ParseText(record, *item.node);
          }
        } else if (item.graph) {
          ParseGraph(record, *item.graph);
        }
      }
      ParseCrossPageGraphs(n, record, 3);
    }
  }
  // This runs for a reused page as well as a new one, so every successful fetch advances the
  // counter by one and renews the stamp. A failed fetch has returned before and does not count.
  // For example, with the counter at 7 the page gets stamp 8.
  record.idle = false;
  ++m_nUseCounter;
  record.stamp = m_nUseCounter;
  return record.page;
}

void CEPKChapter::DeletePage(__EKPAGEDATA& record) {
  // The record lets go of the page and its editors before the document is touched, so none of the
  // returns below leaves it with a stale pointer. Its content stays, which is what lets
  // GetOrCreatePage build the page again.
  CXPLObject* object = record.page;
  m_recordOfPage.erase(object);
  record.page = nullptr;
  record.blockEditor = nullptr;
  record.resourceEditor = nullptr;
  auto* page = dynamic_cast<CXPLPage*>(object);
  CXPLDocument* doc = m_pBook->GetDocument();
  auto* docEditor = EditorOf<CXPLDocumentEditor>(doc);
  if (!page || !docEditor) return;
  // Removal goes by document number, but the record keeps only the object, so the number is asked
  // for at this moment.
  const unsigned number = page->GetPageNumber();
  if (number < 1 || number > doc->GetPageCount()) return;
  // The edits of a page the document will never save: forget them before the page goes, and
  // the names its folder took, so the next page built at this number takes them again
  // instead of numbering on past every page built before it.
  CXPLParserContext* context = doc->GetParserContext();
  if (context) context->UnregisterChangedLocsUnder(page);
  // The location has to be read now, as the page object must not be used once it has been removed
  // and cleared.
  const CUnicodeString folder = PageFolder(page->GetLocation());
  // The names are given up only after a successful removal; if it fails, the page's parts still
  // occupy them.
  if (docEditor->RemovePage(number) == 0) {
    doc->ClearRemovedPages();
    if (context && context->RoadMap() && !folder.IsEmpty()) context->RoadMap()->ReleaseUnder(folder);
  }
}

// ---- Links

namespace {

void AddHrefAction(CXPLObject* unit, const __EKDATANODE& node, long chapter) {
  CUnicodeString uri;
  // An empty URL counts as none, so the link target gets its turn; a non-empty URL wins over the
  // target.
  const wchar_t* url = node.linkUrl && *node.linkUrl ? node.linkUrl : nullptr;
  if (url && url[0] != L'#') {
    uri = url;
  } else if (url) {
    // The buffer holds only the 12-character prefix and the number, at most 20 characters for a
    // 64-bit long. The anchor can have any length and is therefore appended to the string instead.
    wchar_t head[48];
    std::swprintf(head, sizeof(head) / sizeof(head[0]), L"ePub2KTVF://%ld", chapter);
    uri = head;
    uri += url;
  } else if (node.linkTarget) {
    wchar_t head[48];
    std::swprintf(head, sizeof(head) / sizeof(head[0]), L"ePub2KTVF://%ld",
                  node.linkTarget->chapterNum);
    uri = head;
    if (node.linkTarget->anchor && *node.linkTarget->anchor) {
      uri += L"#";
      uri += node.linkTarget->anchor;
    }
  } else {
    return;
  }
  auto* unitEditor = EditorOf<CXPLGraphicUnitEditor>(unit);
  // Each step accepts the null of the one before, so a failure anywhere in this chain ends at the
  // single test of actionEditor.
  CXPLActions* actions = unitEditor ? unitEditor->CreateActions() : nullptr;
  auto* actionsEditor = EditorOf<CXPLActionsEditor>(actions);
  IXEKAction* action = actionsEditor ? actionsEditor->AddAction() : nullptr;
  auto* actionEditor = EditorOf<CXPLActionEditor>(dynamic_cast<CXPLAction*>(action));
  if (!actionEditor) return;
  actionEditor->SetEvent(3);  // activated
  auto* op = dynamic_cast<CXPLActionOp*>(actionEditor->AddURIAction());
  if (auto* uriEditor = EditorOf<CXPLURIActionOpEditor>(op)) uriEditor->SetURI(uri.GetBuffer());
}

}  // namespace

// ---- Content

void CEPKChapter::ParseText(__EKPAGEDATA& record, const __EKDATANODE& node) {
  const auto* data = static_cast<const __EKTEXTNODEDATA*>(node.data);
  if (!data || !data->text || !data->positions || data->count < 1) return;
  auto* text = dynamic_cast<CXPLGraphicUnit*>(record.resourceEditor->AddGraphicUnit(XEK_UNIT_TEXT));
  auto* textEditor = EditorOf<CXPLTextEditor>(text);
  if (!textEditor) return;
  if (node.linkTarget || node.linkUrl) AddHrefAction(text, node, m_lChapter);
  textEditor->BeginUpdate();
  wchar_t ch[2] = {0, 0};
  // Every character becomes a text code of its own because the layout gives each one its own
  // position. All codes point at the same buffer, one character and its terminator, which the next
  // round overwrites.
  for (int i = 0; i < data->count; ++i) {
    ch[0] = data->text[i];
    XEK_TEXTCODE code;
    code.x = m_pBook->MMToKTVFUnit(data->positions[i].x);
    code.y = m_pBook->MMToKTVFUnit(data->positions[i].y);
    code.text = ch;
    textEditor->AddTextCode(code);
  }
  textEditor->SetFontSize(data->fontSize);
  if (data->rubyText) {
    if (auto* unit = dynamic_cast<CXPLText*>(text)) unit->SetRubyText(true);
  }
  // Id 0 means that the run names no font. In that case, and when the book does not know the id,
  // the unit's font is left unset.
  if (data->fontId != 0) {
    if (CXPLFont* font = m_pBook->FindFontById(data->fontId)) textEditor->SetFont(font);
  }
  textEditor->EndUpdate();

  IXEKGraphicRef* ref = nullptr;
  // The text unit belongs to the page's resources; only this reference in the block puts it on the
  // page. No matrix is set, since the character positions already hold the placement.
  if (record.blockEditor->AddGraphicRef(ref) != 0) return;
  auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref);
  if (!refEditor) return;
  refEditor->SetGraphicUnit(text);

  // The reader's own colour wins unless the run's colour is marked important. Otherwise the run's
  // five values are taken in the order kind, alpha, red, green, blue. A kind that is neither
  // default nor RGB leaves the reference without a draw parameter.
  __EKCOLORINFO color = m_pBook->GetCustomTextColor();
  if (color.kind != EK_COLOR_RGB || data->importantColor) {
    color.kind = data->color[0];
    color.alpha = data->color[1];
    color.red = data->color[2];
    color.green = data->color[3];
    color.blue = data->color[4];
    if (color.kind != EK_COLOR_DEFAULT && color.kind != EK_COLOR_RGB) return;
  }
  if (CXPLDrawParam* dp = m_pBook->GetTextDrawParam(color)) refEditor->SetDrawParam(dp);
}

void CEPKChapter::ParseImage(__EKPAGEDATA& record, const __EKDATANODE& node) {
  const auto* data = static_cast<const __EKIMAGENODEDATA*>(node.data);
  if (!data) return;
  const __EKTMPIMAGEDATA* image = m_pBook->FindImage(data->imageId);
  // Tested before a unit is created, so an image without an extracted file adds nothing to the
  // page's resources.
  if (!image || image->path.IsEmpty()) return;
  auto* unit = dynamic_cast<CXPLGraphicUnit*>(record.resourceEditor->AddGraphicUnit(XEK_UNIT_IMAGE));
  auto* imageEditor = EditorOf<CXPLImageEditor>(unit);
  if (!imageEditor) return;
  if (node.linkTarget || node.linkUrl) AddHrefAction(unit, node, m_lChapter);
  if (imageEditor->SetImage(image->path.GetBuffer(),
                            static_cast<float>(m_pBook->MMToKTVFUnit(data->width)),
                            static_cast<float>(m_pBook->MMToKTVFUnit(data->height))) != 0)
    return;
  IXEKGraphicRef* ref = nullptr;
  if (record.blockEditor->AddGraphicRef(ref) != 0) return;
  auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref);
  if (!refEditor) return;
  refEditor->SetGraphicUnit(unit);
  // The matrix only moves the image, as SetImage has already been given its size. An image at 10
  // mm, 20 mm gets 1 0 0 1 and those two distances in document units.
  const __DK_MATRIX at{1, 0, 0, 1, static_cast<float>(m_pBook->MMToKTVFUnit(data->x)),
                       static_cast<float>(m_pBook->MMToKTVFUnit(data->y))};
  refEditor->SetCTM(at);
}

namespace {

// The drawing's items in order; kinds taking further operands read the records after them.
void AddGraphPath(CXPLPathEditor* path, const __EKGRAPHNODE& node) {
  const long count = node.itemCount;
  const __DKPATHDATA* items = node.items.get();
  // An operation with several operands finds them in the records that follow and moves i past
  // them. A cubic curve at index 4 reads 4, 5 and 6, sets i to 6, and the loop goes on at 7. If
  // the operands run beyond the count, the operation is dropped and the loop ends.
  for (long i = 0; i < count; ++i) {
    const __DK_POS& p = items[i].pos;
    switch (items[i].type) {
      case 1: path->StartSubPath(p); break;
      case 3: path->AddLine(p); break;
      case 4:
        if (i + 1 < count) path->AddQuadraticBezier(p, items[i + 1].pos);
        i += 1;
        break;
      case 5:
        if (i + 2 < count) path->AddCubicBezier(p, items[i + 1].pos, items[i + 2].pos);
        i += 2;
        break;
      // The flag to close the outline travels in the x coordinate, so it is compared with 0.5 as a
      // number near 0 or 1.
      case 7: path->CloseSubPath(p.x > 0.5); break;
      case 8:
        if (i + 1 < count) {
          const __DK_POS& size = items[i + 1].pos;
          // The second record is a size, not a corner: a start of (10, 20) with (30, 40) gives the
          // box 10, 20, 40, 60.
          path->AddRect(__DK_BOX{p.x, p.y, p.x + size.x, p.y + size.y});
        }
        i += 1;
        break;
      case 9:
        // The drawing keeps the larger radius with its eccentricity sqrt(1 - b²/a²), and the
        // rotation (degrees) already turned for an upright ellipse; the path takes the ratio
        // (a - b) / (a + b) of the two radii.
        if (i + 2 < count) {
          const double a = items[i + 1].pos.x;
          // Clamping to 0..1 keeps the root's argument from going negative. With a = 5 and
          // eccentricity 0.6, b is 5 * 0.8 = 4 and the ratio is 1 / 9; a circle has eccentricity 0
          // and ratio 0. A radius of zero or less draws nothing.
          const double ec = std::min(1.0, std::max(0.0, items[i + 1].pos.y));
          const double b = a * std::sqrt(1 - ec * ec);
          const double e = a + b > 0 ? (a - b) / (a + b) : 0;
          if (a > 0) path->AddEllipse(p, a, e, items[i + 2].pos.x);
        }
        i += 2;
        break;
      default: break;
    }
  }
}

}  // namespace

void CEPKChapter::ParseGraph(__EKPAGEDATA& record, const __EKPAGELAYOUTGRAPH& placed) {
  const __EKGRAPHCONTENT* graph = placed.graph;
  if (!graph) return;
  // The images are referenced before the paths, whatever their order in the drawing. Their sizes
  // stay in graph coordinates, because the placement matrix takes them to document units.
  for (const std::unique_ptr<__EKHTMLPIECEIMAGEINFO>& item : graph->images) {
    if (!item) continue;
    const __EKTMPIMAGEDATA* image = m_pBook->FindImage(item->imageId);
    if (!image || image->path.IsEmpty()) continue;
    auto* unit =
        dynamic_cast<CXPLGraphicUnit*>(record.resourceEditor->AddGraphicUnit(XEK_UNIT_IMAGE));
    auto* imageEditor = EditorOf<CXPLImageEditor>(unit);
    if (!imageEditor ||
        imageEditor->SetImage(image->path.GetBuffer(), static_cast<float>(item->width.value),
                              static_cast<float>(item->height.value)) != 0)
      continue;
    IXEKGraphicRef* ref = nullptr;
    if (record.blockEditor->AddGraphicRef(ref) != 0) continue;
    if (auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref)) {
      refEditor->SetGraphicUnit(unit);
      refEditor->SetCTM(placed.matrix);
    }
  }
  // A layout dpi of 0 would make the width conversion below divide by zero, so 96 stands in for
  // it.
  const double dpi = m_pBook->GetLayoutParam().dpi ? m_pBook->GetLayoutParam().dpi : 96;
  for (const std::unique_ptr<__EKGRAPHNODE>& node : graph->nodes) {
    if (!node || node->itemCount < 1 || !node->items) continue;
    auto* unit = dynamic_cast<CXPLGraphicUnit*>(record.resourceEditor->AddGraphicUnit(XEK_UNIT_PATH));
    auto* pathEditor = EditorOf<CXPLPathEditor>(unit);
    if (!pathEditor) continue;
    pathEditor->BeginUpdate();
    pathEditor->SetFill(node->fillOn);
    pathEditor->SetStroke(node->strokeOn);
    AddGraphPath(pathEditor, *node);
    pathEditor->EndUpdate();
    IXEKGraphicRef* ref = nullptr;
    if (record.blockEditor->AddGraphicRef(ref) != 0) continue;
    auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref);
    if (!refEditor) continue;
    refEditor->SetGraphicUnit(unit);
    refEditor->SetCTM(placed.matrix);
    // Each path gets a draw parameter of its own among the page's resources, unlike text, whose
    // draw parameters come from the book.
    auto* dp = dynamic_cast<CXPLDrawParam*>(record.resourceEditor->AddBaseUnit(XEK_UNIT_DRAWPARAM));
    auto* dpEditor = EditorOf<CXPLDrawParamEditor>(dp);
    if (!dpEditor) continue;
    // A fill that is on but not RGB sets no fill colour, while a stroke of such a kind goes
    // through ToARGB and turns black.
    if (node->fillOn && node->fill.kind == EK_COLOR_RGB) dpEditor->SetFillColor(ToARGB(node->fill));
    if (node->strokeOn) {
      dpEditor->SetStrokeColor(ToARGB(node->stroke));
      // The dash lengths follow the line width into document units.
      const double w = m_pBook->MMToKTVFUnit(node->strokeWidth * 25.4 / dpi);
      dpEditor->SetLineWidth(w);
      // Dash and gap are equally long: for a line width of 2, kind 3 gives 6 on and 6 off, kind 2
      // gives 2 on and 2 off. Other kinds stay solid.
      if (node->dash == 3 || node->dash == 2) {
        const double step = node->dash == 3 ? 3 * w : w;
        const double pattern[2] = {step, step};
        dpEditor->SetLineDashStyle(0, pattern, 2);
      }
    }
    refEditor->SetDrawParam(dp);
  }
}

// ---- Borders and backgrounds crossing pages

namespace {

// One box outline, its corners moved inwards by o (document units), walked from the side after
// which the drawn flags change least so that runs of drawn sides stay one sub-path.
void AddBorderLine(CXPLPathEditor* path, const __EKBORDERLINE& line, double o,
                   double (*px)(const CEPKBook*, double), const CEPKBook* book) {
  const double x0 = px(book, line.x0) + o, x1 = px(book, line.x1) - o;
  const double top = px(book, line.top) + o, bottom = px(book, line.bottom) - o;
  // Side i runs from corner i to corner i + 1, so the flags must keep the order left, top, right,
  // bottom that matches these corners. A negative o moves the corners outwards.
  const __DK_POS corners[4] = {{x0, bottom}, {x0, top}, {x1, top}, {x1, bottom}};
  const bool drawn[4] = {line.left != 0, line.topSide != 0, line.right != 0,
                         line.bottomSide != 0};
  // Counts the changes between drawn and undrawn along the four sides for each possible start and
  // keeps the first lowest. With only left and bottom drawn, starting at the left gives two
  // changes and starting at the top gives one. The walk then meets bottom and left in succession
  // and draws them as one sub-path, where a start at the left would split them.
  int start = 0, fewest = 4;
  for (int i = 0; i < 4; ++i) {
    int changes = 0;
    for (int k = 0; k < 3; ++k) changes += drawn[(i + k) % 4] != drawn[(i + k + 1) % 4];
    if (changes < fewest) {
      fewest = changes;
      start = i;
    }
  }
  bool open = false;
  for (int k = 0; k < 4; ++k) {
    const int side = (start + k) % 4;
    if (drawn[side]) {
      if (!open) path->StartSubPath(corners[side]);
      path->AddLine(corners[(side + 1) % 4]);
      open = true;
    } else if (open) {
      path->CloseSubPath(false);
      open = false;
    }
  }
  // With a run still open, no changes at all means that all four sides are drawn, so only a full
  // box is joined at its first corner; a partial outline keeps its two ends.
  if (open) path->CloseSubPath(fewest == 0);
  if (line.middle) {
    // The offset shifts this line down instead of inwards, so the offsets -w and w of a double
    // border give two parallel lines here too.
    const double middle = (px(book, line.top) + px(book, line.bottom)) / 2 + o;
    path->StartSubPath({x0, middle});
    path->AddLine({x1, middle});
    path->CloseSubPath(false);
  }
}

// Converts layout pixels to document units by way of millimetres. The signature has to match the
// px parameter of AddBorderLine, which receives this function as a pointer.
double PixelToUnit(const CEPKBook* book, double pixels) {
  const double dpi = book->GetLayoutParam().dpi ? book->GetLayoutParam().dpi : 96;
  return book->MMToKTVFUnit(pixels * 25.4 / dpi);
}

}  // namespace

void CEPKChapter::ParseCrossPageGraphs(long page, __EKPAGEDATA& record, int layer) {
  // Layer 1 selects the inline drawings; any other value selects the block ones.
  const int which =
      layer == 1 ? __EKCROSSPAGEGRAPHS::kInlineLayer : __EKCROSSPAGEGRAPHS::kBlockLayer;
  const unsigned key = static_cast<unsigned>(page);
  const __EKCOLORINFO& custom = m_pBook->GetCustomTextColor();
  CEKLayoutProcessor* layout = m_pBook->GetLayoutProcessor();
  auto place = [&](CXPLGraphicUnit* unit, CXPLDrawParam* dp) {
    IXEKGraphicRef* ref = nullptr;
    // Inserting at index 0 puts each new unit beneath everything already in the block. Within one
    // call the borders are placed first and so end up above the backgrounds, and an earlier fill
    // lies above a later one.
    if (record.blockEditor->InsertGraphicRef(0, ref) != 0) return;
    if (auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref)) {
      refEditor->SetGraphicUnit(unit);
      if (dp) refEditor->SetDrawParam(dp);
    }
  };

  // Borders are grouped by look, then by page. All lines of one look on this page go into a single
  // path unit, as they share one draw parameter.
  for (const auto& look : m_crossPageGraphs.borders[which]) {
    auto lines = look.second.find(key);
    if (lines == look.second.end() || lines->second.empty() || !layout) continue;
    int style = 0;
    double width = 0;
    layout->GetBorderLineInfo(look.first, style, width);
    // Negative and practically zero widths are skipped before any resource is created.
    if (width < 0 || std::fabs(width) <= 0.0001) continue;
    // Offsets are in pixels from the box line. A double border of width 3 becomes two lines of
    // width 1 at -1 and 1: together they cover -1.5 to 1.5, the full width, with a gap of 1
    // between them. Resetting the style to 1 keeps them from being dashed.
    std::vector<double> offsets{0};
    if (style == 4) {  // double: two thin lines about the box line
      width /= 3;
      style = 1;
      offsets = {-width, width};
    }
    auto* dp = dynamic_cast<CXPLDrawParam*>(record.resourceEditor->AddBaseUnit(XEK_UNIT_DRAWPARAM));
    auto* dpEditor = EditorOf<CXPLDrawParamEditor>(dp);
    if (!dpEditor) continue;
    // A custom text colour of the reader replaces the colour of the borders too.
    dpEditor->SetStrokeColor(custom.kind == EK_COLOR_RGB ? ToARGB(custom)
                                                         : ToARGB(look.first.color));
    const double w = PixelToUnit(m_pBook, width);
    dpEditor->SetLineWidth(w);
    if (style == 3 || style == 2) {
      const double step = style == 3 ? 3 * w : w;
      const double pattern[2] = {step, step};
      dpEditor->SetLineDashStyle(0, pattern, 2);
    }
    auto* unit = dynamic_cast<CXPLGraphicUnit*>(record.resourceEditor->AddGraphicUnit(XEK_UNIT_PATH));
    auto* pathEditor = EditorOf<CXPLPathEditor>(unit);
    if (!pathEditor) continue;
    pathEditor->BeginUpdate();
    pathEditor->ClearData();
    pathEditor->SetStroke(true);
    pathEditor->SetFill(false);
    for (const __EKBORDERLINE& line : lines->second) {
      for (double o : offsets)
        AddBorderLine(pathEditor, line, PixelToUnit(m_pBook, o), &PixelToUnit, m_pBook);
    }
    pathEditor->EndUpdate();
    place(unit, dp);
  }

  if (custom.kind == EK_COLOR_RGB) return;  // the reader's own colours: no backgrounds
  auto fills = m_crossPageGraphs.fills[which].find(key);
  if (fills == m_crossPageGraphs.fills[which].end()) return;
  for (const EKBGFILL& fill : fills->second) {
    // The colour values are ordered kind, alpha, red, green, blue. A background of any kind but
    // RGB paints nothing, so the black fallback of ToARGB must not be applied here.
    if (fill.color[0] != EK_COLOR_RGB) continue;
    auto* unit = dynamic_cast<CXPLGraphicUnit*>(record.resourceEditor->AddGraphicUnit(XEK_UNIT_PATH));
    auto* pathEditor = EditorOf<CXPLPathEditor>(unit);
    if (!pathEditor) continue;
    pathEditor->BeginUpdate();
    pathEditor->ClearData();
    pathEditor->SetFill(true);
    pathEditor->SetStroke(false);
    pathEditor->AddRect(__DK_BOX{PixelToUnit(m_pBook, fill.x0), PixelToUnit(m_pBook, fill.top),
                                 PixelToUnit(m_pBook, fill.x1),
                                 PixelToUnit(m_pBook, fill.bottom)});
    pathEditor->EndUpdate();
    auto* dp = dynamic_cast<CXPLDrawParam*>(record.resourceEditor->AddBaseUnit(XEK_UNIT_DRAWPARAM));
    auto* dpEditor = EditorOf<CXPLDrawParamEditor>(dp);
    if (dpEditor)
      dpEditor->SetFillColor(__DK_ARGBCOLOR{fill.color[1], fill.color[2], fill.color[3],
                                            fill.color[4]});
    place(unit, dpEditor ? dp : nullptr);
  }
}
