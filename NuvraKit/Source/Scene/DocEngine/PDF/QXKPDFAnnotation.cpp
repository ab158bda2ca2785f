// Writing, editing, deleting and reading back a PDF book's annotations. The holder changes
// only what the kit made or was asked to change: annotations of other programs keep their
// flags, their ink lists beyond the first and their bytes, and renders leave the kit's kinds
// out instead of marking anything hidden.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFAnnotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/ui/screen.h"

namespace {

std::wstring Wide(const std::string& utf8) { return DPKWideFromUtf8(utf8.c_str()); }

// No colour gives an empty vector, so the drawing code tests for three components before it sets a
// fill or stroke colour.
std::vector<double> Rgb(const QXKAnnotationObject::Color& color) {
  if (!color) return {};
  return {color->r(), color->g(), color->b()};
}

// (x, y, w, h) -> P1 (x, y), P2 (x + w, y), P3 (x, y + h), P4 (x + w, y + h).
std::vector<double> QuadsOf(const std::vector<qx::ui::Rect>& rects, __DPK_BOX* box) {
  std::vector<double> quads;
  // The infinities give way to the first rect; an empty list would leave them in the box, so
  // editMarked turns that away beforehand. The box expects y to be the top edge and the height to
  // be negative: (10, 700, 50, -12) gives left 10, top 700, right 60, bottom 688.
  double left = INFINITY, top = -INFINITY, right = -INFINITY, bottom = INFINITY;
  for (const qx::ui::Rect& r : rects) {
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    double q[8] = {x, y, x + w, y, x, y + h, x + w, y + h};
    quads.insert(quads.end(), q, q + 8);
    left = std::min(left, x);
    top = std::max(top, y);
    right = std::max(right, x + w);
    bottom = std::min(bottom, y + h);
  }
  *box = {left, top, right, bottom};
  return quads;
}

__DK_POS_D Pos(const qx::ui::Point& p) { return {p.x, p.y}; }

std::vector<__DK_POS_D> Points(const std::vector<qx::ui::Point>& points) {
  std::vector<__DK_POS_D> out;
  for (const qx::ui::Point& p : points) out.push_back(Pos(p));
  return out;
}

QXKAnnotationObject::Color ColorFrom(const std::vector<double>& c) {
  if (c.size() == 4) return qx::ui::Color::rgba(c[0], c[1], c[2], c[3]);
  if (c.size() == 3) return qx::ui::Color::rgba(c[0], c[1], c[2], 1.0);
  // Other counts, such as the empty array of an annotation without a colour, leave the object's
  // colour unset.
  return std::nullopt;
}

// Used to create annotations and, in findAnnot, to check that an annotation found by index is of
// the object's kind, so both must go by the same table.
int EngineType(int kitType) {
  switch (kitType) {
    case QXKAnnNote: return DPK_ANNOT_TEXT;
    case QXKAnnHighlight: return DPK_ANNOT_HIGHLIGHT;
    case QXKAnnUnderline: return DPK_ANNOT_UNDERLINE;
    case QXKAnnCrossline: return DPK_ANNOT_STRIKEOUT;
    case QXKAnnPencil: return DPK_ANNOT_INK;
    default: return DPK_ANNOT_OTHER;
  }
}

}  // namespace

// encrypted_ is settled before the body runs, because hiddenAnnot reads it. From then on it keeps
// the add, edit, delete, save and page-reading paths away from an encrypted book.
QXKPDFAnnotation::QXKPDFAnnotation(IDPKDoc* doc)
    : pdfDoc_(doc), encrypted_(doc && doc->IsEncryptPDF() == 1) {
  hiddenAnnot(nullptr);
}

// The base class is told even when the book is encrypted; the result says whether the PDF itself
// took the annotation.
bool QXKPDFAnnotation::addAnnot(QXKAnnotationObject* object) {
  QXKDocAnnotation::addAnnot(object);
  return !encrypted_ && addAnnotation(object);
}

void QXKPDFAnnotation::updateAnnObject(QXKAnnotationObject* object) {
  QXKDocAnnotation::updateAnnObject(object);
  if (!encrypted_) editAnnot(object);
}

bool QXKPDFAnnotation::deleteAnnot(QXKAnnotationObject* object) {
  QXKDocAnnotation::deleteAnnot(object);
  return !encrypted_ && deleteAnnotation(object);
}

// An unchanged or encrypted book is not written, while the base class's save runs either way.
void QXKPDFAnnotation::saveAnnotation() {
  if (bChanged && pdfDoc_ && !encrypted_) pdfDoc_->SaveChange(true);
  QXKDocAnnotation::saveAnnotation();
}

// The switch covers the whole document, so the object passed in is not looked at.
void QXKPDFAnnotation::hiddenAnnot(QXKAnnotationObject*) {
  if (pdfDoc_ && !encrypted_) pdfDoc_->SetKitAnnotsHidden(true);
}

std::string QXKPDFAnnotation::getCurrentTime() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  long offset = local.tm_gmtoff;  // the zone of the local time written, not UTC's
  // The sign is taken before the absolute value, or both hours and minutes would print a minus. An
  // offset of -12600 seconds becomes 210 minutes and then -03'30'.
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset) / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld'%02ld'", sign, offset / 60, offset % 60);
  return std::string("D:") + stamp + zone;
}

// Expects the form getCurrentTime writes: two characters of prefix and fourteen digits, hence at
// least 16. The zone is dropped without conversion, so the result is the writer's local time. A
// shorter string gives an empty result.
std::string QXKPDFAnnotation::readDate(const std::string& d) {
  if (d.size() < 16) return "";
  return d.substr(2, 4) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2) + " " + d.substr(10, 2) +
         ":" + d.substr(12, 2) + ":" + d.substr(14, 2);
}

// The way back from dashesForStyle: {8, 4} reads as a dash since 8 >= 4, {2, 5} as a dot, and four
// values as dot-dash. A negative count gives 0, on which readAnnot leaves the object's own style
// in place.
int QXKPDFAnnotation::styleFromDashes(int count, const std::vector<double>& dashes) {
  if (count < 0) return 0;
  if (count <= 1) return QXKLineSolid;
  if (count == 2) return dashes[0] >= dashes[1] ? QXKLineDash : QXKLineDot;
  return QXKLineDotDash;
}

// Solid and unknown styles give no dashes, and editMarked then sets no dash pattern in the
// drawing.
std::vector<double> QXKPDFAnnotation::dashesForStyle(int style) {
  switch (style) {
    case QXKLineDash: return {8, 4};
    case QXKLineDot: return {2, 5};
    case QXKLineDotDash: return {8, 4, 2, 4};
    default: return {};
  }
}

// ---- adding ----

bool QXKPDFAnnotation::addAnnotation(QXKAnnotationObject* object) {
  // nType alone decides the casts here and in the methods called, so it must match the object's
  // real class.
  if (!pdfDoc_ || !object) return false;
  switch (object->nType) {
    case QXKAnnNote: return addNote(static_cast<QXKAnnNoteObject*>(object));
    case QXKAnnHighlight:
    case QXKAnnUnderline:
    case QXKAnnCrossline:
    case QXKAnnPencil: return addMarked(object, EngineType(object->nType));
    default: return false;
  }
}

// Runs on creation only; later edits leave the author and creation date as they are.
void QXKPDFAnnotation::addBaseAnnotInfo(IDPKAnnotation* annot) {
  IDPKAnnotation* markup = annot->QueryInterface(DPK_IID_MARKUP_EDITOR);
  if (!markup) return;
  markup->SetAuthor(Wide(qx::ui::Device::name()));
  markup->SetCreationDate(getCurrentTime());
}

bool QXKPDFAnnotation::addMarked(QXKAnnotationObject* object, int engineType) {
  DPKHeldPage page(pdfDoc_, object->nPageNumber);
  if (!page.get()) return false;
  // The empty cases are refused before the list is touched, so they leave no blank annotation on
  // the page.
  if (engineType != DPK_ANNOT_INK &&
      static_cast<QXKAnnTextBlockObject*>(object)->rectsArray.empty())
    return false;
  if (engineType == DPK_ANNOT_INK && static_cast<QXKAnnPencilObject*>(object)->arrayPoints.empty())
    return false;
  IDPKAnnotList* list = page.get()->CreateAnnotList();
  if (!list) return false;
  // The count before Add is the slot of the new annotation, provided Add appends: on a page with 3
  // annotations the new one is index 3.
  object->nIndex = static_cast<uint32_t>(list->GetAnnotCount());
  IDPKAnnotation* annot = list->Add(engineType);
  if (!annot) return false;
  object->nID = static_cast<uint32_t>(annot->GetKey());
  addBaseAnnotInfo(annot);
  if (engineType == DPK_ANNOT_INK)
    return editPencil(static_cast<QXKAnnPencilObject*>(object), annot);
  return editMarked(static_cast<QXKAnnTextBlockObject*>(object), annot);
}

bool QXKPDFAnnotation::addNote(QXKAnnNoteObject* note) {
  DPKHeldPage page(pdfDoc_, note->nPageNumber);
  if (!page.get()) return false;
  IDPKAnnotList* list = page.get()->CreateAnnotList();
  if (!list) return false;
  // The note's index and key are those of the text annotation; its popup is added after it and is
  // not recorded in the object.
  note->nIndex = static_cast<uint32_t>(list->GetAnnotCount());
  note->bAddedNew = false;
  IDPKAnnotation* text = list->Add(DPK_ANNOT_TEXT);
  if (!text) return false;
  note->nID = static_cast<uint32_t>(text->GetKey());
  addBaseAnnotInfo(text);
  double x = note->ptPosition.x, y = note->ptPosition.y;
  // ptPosition is the lower left corner: (100, 200) gives left 100, top 225, right 129, bottom
  // 200. readAnnot takes left and bottom back as the position, so the two must stay in step.
  __DPK_BOX box{x, y + 25, x + 29, y};
  text->SetBoundingBox(box);
  text->SetContents(Wide(note->strContent));
  IDPKAnnotation* popup = list->Add(DPK_ANNOT_POPUP);
  // Without a popup the note still counts as added, since its text is already in place.
  if (!popup) return true;
  popup->SetBoundingBox(box);
  popup->SetOpen(false);
  // Note and popup are linked both ways, here and by SetPopup below; deleteAnnotation follows
  // either link to find the popup.
  popup->SetParent(text);
  popup->SetFlags(DPK_ANNOTFLAG_PRINT | DPK_ANNOTFLAG_NOZOOM | DPK_ANNOTFLAG_NOROTATE);
  text->SetPopup(popup);
  return true;
}

// ---- editing ----

IDPKAnnotation* QXKPDFAnnotation::findAnnot(IDPKAnnotList* list,
                                            const QXKAnnotationObject* object) {
  if (!list) return nullptr;
  // A key finds the annotation wherever it now stands in the list, even after others were removed
  // and the indexes moved.
  if (object->nID > 0) {
    int at = list->FindByKey(object->nID);
    return at < 0 ? nullptr : list->GetAnnotByIndex(at);
  }
  // An object with nID 0 can be found by index only. The slot must hold an annotation that also
  // has no key and is of the object's kind; otherwise nothing is edited or deleted.
  IDPKAnnotation* annot = list->GetAnnotByIndex(static_cast<int>(object->nIndex));
  if (!annot || annot->GetKey() != 0 || annot->GetType() != EngineType(object->nType))
    return nullptr;
  return annot;
}

bool QXKPDFAnnotation::editAnnot(QXKAnnotationObject* object) {
  if (!pdfDoc_ || !object) return false;
  DPKHeldPage page(pdfDoc_, object->nPageNumber);
  if (!page.get()) return false;
  // Asks for the existing list rather than creating one; findAnnot answers null when the page has
  // none.
  IDPKAnnotation* annot = findAnnot(page.get()->GetAnnotList(), object);
  if (!annot) return false;
  switch (object->nType) {
    case QXKAnnNote: return editNote(static_cast<QXKAnnNoteObject*>(object), annot);
    case QXKAnnHighlight:
    case QXKAnnUnderline:
    case QXKAnnCrossline:
      // The old drawing goes first, as editMarked builds a new one from the object's present
      // rects, colour and style.
      annot->RemoveAppearanceStream();
      return editMarked(static_cast<QXKAnnTextBlockObject*>(object), annot);
    case QXKAnnPencil:
      annot->RemoveAppearanceStream();
      return editPencil(static_cast<QXKAnnPencilObject*>(object), annot);
    default: return false;
  }
}

// Shared by adding and editing. It sets the annotation's own properties first, then draws the same
// shape into an appearance stream, so a change to one half usually needs the other.
bool QXKPDFAnnotation::editMarked(QXKAnnTextBlockObject* object, IDPKAnnotation* annot) {
  if (object->rectsArray.empty()) return false;
  IDPKAnnotation* markup = annot->QueryInterface(DPK_IID_TEXTMARKUP_EDITOR);
  if (!markup) return false;
  __DPK_BOX box;
  std::vector<double> quads = QuadsOf(object->rectsArray, &box);
  std::vector<double> rgb = Rgb(object->color());
  bool highlight = object->nType == QXKAnnHighlight;
  bool cross = object->nType == QXKAnnCrossline;
  // Null for a highlight, which has no line style or width; the drawing code below uses it only in
  // the branch for the other kinds.
  const auto* line = highlight ? nullptr : static_cast<QXKAnnLineObject*>(object);
  std::vector<double> dashes = line ? dashesForStyle(line->style) : std::vector<double>();
  annot->SetFlags(DPK_ANNOTFLAG_PRINT);
  annot->SetBoundingBox(box);
  annot->SetBorderWidth(highlight ? 5 : 1);
  annot->SetColorArray(rgb);
  if (highlight || cross) markup->SetQuadArray(quads);
  if (!highlight) annot->SetDashArray(dashes);
  if (!highlight && !cross) markup->SetQuadArray(quads);

  IDPKAppearanceStream* ap = annot->CreateAppearanceStream();
  // The properties are already set at this point, so a missing appearance is not reported as a
  // failure.
  if (!ap) return true;
  ap->SaveState();
  if (highlight) {
    // Multiplying darkens the page with the colour instead of covering it, so dark text stays
    // legible under the highlight.
    ap->SetBlendMode(DPK_BLEND_MULTIPLY);
    if (rgb.size() == 3) ap->SetFillColor(rgb[0], rgb[1], rgb[2]);
    for (size_t i = 0; i + 8 <= quads.size(); i += 8) {
      const double* q = &quads[i];
      // The corners go P1, P2, P4, P3. QuadsOf stores them row by row, and following the stored
      // order would cross the outline into a bow tie.
      ap->MoveTo({q[0], q[1]});
      ap->AddLineTo({q[2], q[3]});
      ap->AddLineTo({q[6], q[7]});
      ap->AddLineTo({q[4], q[5]});
      ap->ClosePath();
      ap->FillPath(true);
    }
  } else {
    ap->SetLineWidth(line->width());
    if (rgb.size() == 3) ap->SetStrokeColor(rgb[0], rgb[1], rgb[2]);
    if (!dashes.empty()) ap->SetLineDash(0, dashes);
    for (size_t i = 0; i + 8 <= quads.size(); i += 8) {
      const double* q = &quads[i];
      // An underline runs from P3 to P4, the lower edge. A crossline takes the middle of P2's and
      // P3's heights: 700 and 688 give 694 at both ends.
      double y3 = q[5], y4 = q[7];
      if (cross) y3 = y4 = (q[3] + q[5]) / 2;
      ap->MoveTo({q[4], y3});
      ap->AddLineTo({q[6], y4});
    }
    // The segments of all quads are gathered in one path and stroked together.
    ap->StrokePath();
  }
  ap->RestoreState();
  return true;
}

bool QXKPDFAnnotation::editPencil(QXKAnnPencilObject* object, IDPKAnnotation* annot) {
  annot->SetBorderWidth(object->width());
  IDPKAnnotation* ink = annot->QueryInterface(DPK_IID_INK_EDITOR);
  // The points must not be empty, as the bounding box below is built from them and would otherwise
  // keep its infinite start values.
  if (!ink || object->arrayPoints.empty()) return false;
  // Only the first list is the kit's stroke; lists another program added stay as they are.
  if (ink->GetInkCount() > 0)
    ink->InkReplaceAt(0, Points(object->arrayPoints));
  else
    ink->InkAdd(Points(object->arrayPoints));
  // Reads back all strokes, not just the one written: the box and the new drawing have to cover
  // the lists of other programs too, or those would vanish from the appearance.
  std::vector<std::vector<__DK_POS_D>> strokes(static_cast<size_t>(ink->GetInkCount()));
  for (size_t i = 0; i < strokes.size(); ++i) ink->GetInkByIndex(static_cast<int>(i), &strokes[i]);
  double left = INFINITY, top = -INFINITY, right = -INFINITY, bottom = INFINITY;
  for (const auto& stroke : strokes)
    for (const __DK_POS_D& p : stroke) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::max(top, p.y);
      bottom = std::min(bottom, p.y);
    }
  annot->SetBoundingBox({left, top, right, bottom});
  IDPKAppearanceStream* ap = annot->CreateAppearanceStream();
  if (!ap) return true;
  ap->SetLineWidth(object->width());
  std::vector<double> rgb = Rgb(object->color());
  // Without a colour in the object, the annotation keeps the colour array it has.
  if (rgb.size() == 3) {
    annot->SetColorArray(rgb);
    ap->SetStrokeColor(rgb[0], rgb[1], rgb[2]);
  }
  // Strokes are added one by one so that no line joins the end of one to the start of the next.
  for (const auto& stroke : strokes) ap->AddLines(stroke);
  ap->StrokePath();
  return true;
}

// Changes the text and the modification date; the position is not written, so moving a note does
// not go through here.
bool QXKPDFAnnotation::editNote(QXKAnnNoteObject* note, IDPKAnnotation* annot) {
  annot->SetContents(Wide(note->strContent));
  annot->SetModificationDate(getCurrentTime());
  return true;
}

// ---- deleting ----

bool QXKPDFAnnotation::deleteAnnotation(QXKAnnotationObject* object) {
  if (!pdfDoc_ || encrypted_ || !object || object->nPageNumber < 1) return false;
  DPKHeldPage page(pdfDoc_, object->nPageNumber);
  if (!page.get()) return false;
  IDPKAnnotList* list = page.get()->GetAnnotList();
  IDPKAnnotation* annot = findAnnot(list, object);
  if (!annot) return false;
  // The popups that belong to the annotation go with it; popups of other annotations, and
  // parentless ones another program left, are not touched.
  std::vector<IDPKAnnotation*> popups;
  if (annot->GetType() == DPK_ANNOT_POPUP) {
    // The parent's link is cleared before the popup is removed, so the parent is not left pointing
    // at it.
    if (IDPKAnnotation* parent = annot->GetParent())
      if (IDPKAnnotation* markup = parent->QueryInterface(DPK_IID_MARKUP_EDITOR))
        markup->SetPopup(nullptr);
    annot->SetOpen(false);
    annot->SetParent(nullptr);
  } else {
    // Popups are collected while the annotation is still in the list. Its own link and the popups'
    // parent links may name the same popup, so the second pass skips those already found.
    if (IDPKAnnotation* popup = annot->GetPopup()) popups.push_back(popup);
    for (int i = 0; i < list->GetAnnotCount(); ++i) {
      IDPKAnnotation* other = list->GetAnnotByIndex(i);
      if (other->GetType() == DPK_ANNOT_POPUP && other->GetParent() == annot &&
          std::find(popups.begin(), popups.end(), other) == popups.end())
        popups.push_back(other);
    }
  }
  // RemoveAt wants an index, and the one stored in the object may be out of date, so the
  // annotation is looked up by its pointer.
  int at = -1;
  for (int i = 0; i < list->GetAnnotCount(); ++i)
    if (list->GetAnnotByIndex(i) == annot) at = i;
  if (at < 0 || list->RemoveAt(at) == -1) return false;
  // Positions have shifted after the first removal, so popups are searched for anew. Going from
  // the end, a removal does not make the loop pass over an entry.
  for (IDPKAnnotation* popup : popups) {
    popup->SetParent(nullptr);
    for (int i = list->GetAnnotCount() - 1; i >= 0; --i)
      if (list->GetAnnotByIndex(i) == popup) list->RemoveAt(i);
  }
  return true;
}

// ---- reading ----

std::unique_ptr<QXKAnnotationObjects> QXKPDFAnnotation::getAnnObjectsfromPageNumber(int n) {
  DPKHeldPage page(pdfDoc_, n);
  if (!page.get()) return nullptr;
  double box[4];
  if (page.get()->GetPageBBox(DPK_PAGEBOX_CROP, box) != DPKR_OK) return nullptr;
  qx::ui::Rect R(box[0], box[1], box[2] - box[0], box[3] - box[1]);
  // With the crop box as both view and page rectangle the scale is 1, so the view values are page
  // units measured from the box's top left corner.
  return getAnnObjectsfromPage(n, R, R);
}

std::unique_ptr<QXKAnnotationObjects> QXKPDFAnnotation::getAnnObjectsfromPage(
    int n, const qx::ui::Rect& view, const qx::ui::Rect& R) {
  if (!pdfDoc_ || encrypted_) return nullptr;
  DPKHeldPage page(pdfDoc_, n);
  if (!page.get()) return nullptr;
  IDPKAnnotList* list = page.get()->GetAnnotList();
  if (!list) return nullptr;
  // Written as a negated test so that NaN is refused along with zero and negative sizes.
  if (!(view.width() > 0) || !(view.height() > 0)) return nullptr;
  // k is page units per view unit, the smaller ratio of the two directions: a 600 x 800 page in a
  // 300 x 400 view gives 2.
  double k = std::min(R.width() / view.width(), R.height() / view.height());
  if (!(k > 0) || !std::isfinite(k)) return nullptr;
  auto objects = std::make_unique<QXKAnnotationObjects>();
  // One allowance of numbers is shared by all markup and ink annotations on the page. When it runs
  // out the loop ends, and the objects read so far are returned.
  size_t budget = kMaxPageValues;
  for (int i = 0; i < list->GetAnnotCount() && budget > 0; ++i) {
    std::unique_ptr<QXKAnnotationObject> object =
        readAnnot(list->GetAnnotByIndex(i), n, i, R, k, &budget);
    // Unsupported kinds are skipped, but i still counts them, so nIndex remains the position in
    // the PDF's list that findAnnot needs.
    if (object) objects->annObjects().push_back(std::move(object));
  }
  if (objects->annObjects().empty()) return nullptr;
  return objects;
}

std::unique_ptr<QXKAnnotationObject> QXKPDFAnnotation::readAnnot(IDPKAnnotation* annot, int n,
                                                                 int index,
                                                                 const qx::ui::Rect& R,
                                                                 double k, size_t* budget) {
  std::unique_ptr<QXKAnnotationObject> out;
  std::vector<double> color;
  annot->GetColorArray(&color);
  // Turns page units, with y upwards, into view units, with y downwards from the top. For R = (0,
  // 0, 600, 800) and k = 2, the point (100, 700) becomes (50, 50).
  auto viewPoint = [&](double x, double y) {
    return qx::ui::Point((x - R.x()) / k, (R.y() + R.height() - y) / k);
  };
  switch (annot->GetType()) {
    case DPK_ANNOT_HIGHLIGHT:
    case DPK_ANNOT_UNDERLINE:
    case DPK_ANNOT_STRIKEOUT: {
      std::unique_ptr<QXKAnnTextBlockObject> o;
      int type = annot->GetType();
      if (type == DPK_ANNOT_HIGHLIGHT) o = std::make_unique<QXKAnnHighlightObject>();
      if (type == DPK_ANNOT_UNDERLINE) o = std::make_unique<QXKAnnUnderlineObject>();
      if (type == DPK_ANNOT_STRIKEOUT) o = std::make_unique<QXKAnnCrosslineObject>();
      std::vector<double> q;
      IDPKAnnotation* markup = annot->QueryInterface(DPK_IID_TEXTMARKUP);
      int count = markup ? markup->GetQuadArray(&q) : 0;
      // A markup beyond the remaining allowance is dropped whole, and the zero stops the page
      // loop.
      if (q.size() > *budget) {
        *budget = 0;
        return nullptr;
      }
      *budget -= q.size();
      for (int i = 0; i < count; ++i) {
        const double* p = &q[static_cast<size_t>(i) * 8];
        // rectsArray stays in page units with y at the top and a negative height, the form QuadsOf
        // writes back. dataArray holds the view's version with a positive height: a top of 700 and
        // a bottom of 688 give -12 here and, with k = 2, 6 there.
        o->rectsArray.emplace_back(p[0], p[1], p[2] - p[0], p[5] - p[1]);
        qx::ui::Point v = viewPoint(p[0], p[1]);
        o->dataArray.emplace_back(v.x, v.y, (p[2] - p[0]) / k, (p[1] - p[5]) / k);
      }
      o->setColor(ColorFrom(color));
      if (type != DPK_ANNOT_HIGHLIGHT) {
        auto* line = static_cast<QXKAnnLineObject*>(o.get());
        line->setWidth(static_cast<float>(annot->GetBorderWidth()));
        std::vector<double> dashes;
        int dashCount = annot->GetDashArray(&dashes);
        if (int style = styleFromDashes(dashCount, dashes)) line->style = style;
      }
      out = std::move(o);
      break;
    }
    case DPK_ANNOT_INK: {
      IDPKAnnotation* ink = annot->QueryInterface(DPK_IID_INK);
      int strokes = ink ? ink->GetInkCount() : 0;
      if (strokes == 0) return nullptr;
      auto o = std::make_unique<QXKPDFPencilObject>();
      for (int s = 0; s < strokes; ++s) {
        std::vector<__DK_POS_D> points;
        ink->GetInkByIndex(s, &points);
        if (points.size() * 2 > *budget) {
          *budget = 0;  // the strokes read so far are kept
          break;
        }
        *budget -= points.size() * 2;
        std::vector<qx::ui::Point> stroke;
        for (const __DK_POS_D& p : points) {
          stroke.emplace_back(p.x, p.y);
          qx::ui::Point v = viewPoint(p.x, p.y);
          // Points go into dataArray as rects without size, those of all strokes in one run.
          o->dataArray.emplace_back(v.x, v.y, 0, 0);
        }
        // The first stroke is the one editPencil replaces; the rest are kept apart so they are not
        // merged into it.
        if (s == 0)
          o->arrayPoints = std::move(stroke);
        else
          o->otherStrokes.push_back(std::move(stroke));
      }
      o->setColor(ColorFrom(color));
      o->setWidth(static_cast<float>(annot->GetBorderWidth()));
      o->bDone = true;
      out = std::move(o);
      break;
    }
    case DPK_ANNOT_TEXT: {
      auto o = std::make_unique<QXKAnnNoteObject>();
      std::wstring text;
      if (annot->GetContents(&text) == DPKR_OK) o->strContent = DPKUtf8(text.c_str());
      o->bAddedNew = false;
      __DPK_BOX box;
      if (annot->GetBoundingBox(&box) == DPKR_OK) o->ptPosition = {box.left, box.bottom};
      out = std::move(o);
      break;
    }
    default:
      return nullptr;
  }
  out->nPageNumber = n;
  out->nIndex = static_cast<uint32_t>(index);
  // A missing or negative key becomes 0, which tells findAnnot to go by index.
  out->nID = static_cast<uint32_t>(std::max(0L, annot->GetKey()));
  if (IDPKAnnotation* markup = annot->QueryInterface(DPK_IID_MARKUP)) {
    std::wstring author;
    if (markup->GetAuthor(&author) == DPKR_OK) out->author = DPKUtf8(author.c_str());
    std::string date;
    if (markup->GetCreationDate(&date) == DPKR_OK) out->createdTime = readDate(date);
  }
  return out;
}

std::optional<std::string> QXKPDFAnnotation::getContentTextforAnnObject(
    QXKAnnotationObject* object) {
  // The cast also turns away null, notes and pencil strokes, which have no rects to read text
  // from.
  auto* block = dynamic_cast<QXKAnnTextBlockObject*>(object);
  if (!pdfDoc_ || !block || block->rectsArray.empty()) return std::nullopt;
  DPKHeldPage page(pdfDoc_, block->nPageNumber);
  if (!page.get()) return std::nullopt;
  std::wstring all;
  for (const qx::ui::Rect& rect : block->rectsArray) {
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Stored rects usually have a negative height, so they are turned upright first: y 700 with
    // height -12 becomes y 688 with height 12.
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    __DK_POS_D from, to;
    // Wide rects are read along their middle, one unit in from both ends, to stay off the
    // neighbouring characters: (10, 688, 50, 12) runs from (11, 694) to (59, 694).
    if (w >= h) {
      from = {std::trunc(x + 1), std::trunc(y + h / 2)};
      to = {std::trunc(x + w - 1), std::trunc(y + h / 2)};
    } else {
      // Rects taller than wide are crossed from one end to the other instead: (10, 688, 12, 50)
      // runs from (11, 689) to (16, 737).
      from = {std::trunc(x + 1), std::trunc(y + 1)};
      to = {std::trunc(x + w / 2), std::trunc(y + h - 1)};
    }
    std::vector<__DPK_RECT> rects;
    std::wstring text;
    // A rect without text is passed over, and the texts of the others are joined with nothing
    // between them.
    if (page.get()->GetTextContentEx(from, to, DPK_TEXT_CHARS, true, &rects, &text) == DPKR_OK &&
        !text.empty())
      all += text;
  }
  if (all.empty()) return std::nullopt;
  return DPKUtf8(all.c_str());
}
