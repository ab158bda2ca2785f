// The annotation list screen. Sections are rebuilt from the delegate every time the screen is
// about to show and after each deletion, so the list never shows an annotation the book no
// longer has; the rebuild waits for the current run-loop pass, by which the reading view has
// finished its own changes.
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"

#include <cairo.h>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using qx::ui::Color;
using qx::ui::Rect;

namespace {

const Color kBrown = Color::rgb255(122, 83, 45);

std::string Text(const std::string& key) { return qx::LocalizedStringOrEmpty(key); }

// Systems newer than 6.1.4 draw tables edge to edge and place the bars lower.
bool NewerThan614() {
  // A version with fewer than three parts keeps zeros for the rest, since the array is filled
  // before parsing: "7.0" is compared as 7, 0, 0.
  int v[3] = {0, 0, 0};
  std::sscanf(qx::ui::Device::systemVersion().c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]);
  const int ref[3] = {6, 1, 4};
  // The first part that differs decides. 7.0 wins on 7 against 6, 6.1.3 loses on 3 against 4, and
  // 6.1.4 itself runs through the loop and counts as not newer.
  for (int i = 0; i < 3; ++i)
    if (v[i] != ref[i]) return v[i] > ref[i];
  return false;
}

std::shared_ptr<qx::ui::Button> BarButton(const Rect& frame, const std::string& title, int tag) {
  auto b = qx::ui::Button::withType(qx::ui::ButtonType::Custom);
  b->setFrame(frame);
  // Without the art file the button is still made and shows its title alone.
  std::string art = qx::Bundle::Main().PathForResource("BookView_NavigationButton", "png");
  if (!art.empty()) b->setBackgroundImage(qx::ui::Image::fromFile(art));
  b->setTitleColor(kBrown);
  b->titleLabel()->setFont(qx::ui::Font::boldSystemFont(12));
  b->setTag(tag);
  b->setTitle(title);
  return b;
}

// Reads n decimal digits starting at from. The caller must have checked that from + n lies within
// the string, as displayTime does with its length test. The result is written only when each
// character was a digit.
bool Digits(const std::string& s, size_t from, size_t n, int* out) {
  int v = 0;
  for (size_t i = from; i < from + n; ++i) {
    // The cast matters because isdigit has undefined behaviour for a negative char, which a byte
    // of UTF-8 text can be.
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

// ---- row background ----

QXKCellBackgroundView::QXKCellBackgroundView() { setOpaque(false); }

void QXKCellBackgroundView::setPosition(int position) {
  // An unchanged position asks for no redraw, so a caller that needs one for another reason must
  // call setNeedsDisplay itself, as cellForRowAtIndexPath does on a phone.
  if (position == position_) return;
  position_ = position;
  setNeedsDisplay();
}

// Builds one closed outline for the position, then fills it and strokes it. Both steps use the
// same path, so it has to survive the fill and the restore in between.
void QXKCellBackgroundView::draw(cairo_t* cr, const Rect&) {
  if (position_ < 0 || position_ > 3) return;
  Rect b = bounds();
  double minx = b.minX(), maxx = b.maxX();
  double miny = b.minY(), midy = b.midY(), maxy = b.maxY();
  const double r = 10;
  cairo_new_path(cr);
  // Rounded corners as arcs to points (the tangent arcs of the phone's path call).
  auto corner = [&](double cx, double cy, double a0, double a1) {
    // cairo_arc first draws a straight line from the current point to the start of the arc, so the
    // sides between the corners need no calls of their own. With y pointing down, pi to 1.5 pi
    // runs from the left side to the top.
    cairo_arc(cr, cx, cy, r, a0, a1);
  };
  const double pi = M_PI;
  switch (position_) {
    case 0:
      cairo_move_to(cr, minx, midy);
      corner(minx + r, miny + r, pi, 1.5 * pi);
      corner(maxx - r, miny + r, 1.5 * pi, 2 * pi);
      corner(maxx - r, maxy - r, 0, 0.5 * pi);
      corner(minx + r, maxy - r, 0.5 * pi, pi);
      break;
    case 1:
      cairo_move_to(cr, minx, maxy);
      corner(minx + r, miny + r, pi, 1.5 * pi);
      corner(maxx - r, miny + r, 1.5 * pi, 2 * pi);
      cairo_line_to(cr, maxx, maxy);
      break;
    case 2:
      // The top edge lies one unit above the bounds, so its one-unit stroke covers miny - 1.5 to
      // miny - 0.5 and stays outside them. The line between two rows is then the bottom edge of
      // the upper row alone. Position 3 does the same.
      cairo_move_to(cr, minx, miny - 1);
      cairo_line_to(cr, maxx, miny - 1);
      corner(maxx - r, maxy - r, 0, 0.5 * pi);
      corner(minx + r, maxy - r, 0.5 * pi, pi);
      break;
    case 3:
      cairo_rectangle(cr, minx, miny - 1, maxx - minx, maxy - miny + 1);
      break;
  }
  // Closing adds the side still open: the rest of the left side for positions 0 and 2, the bottom
  // edge for position 1.
  cairo_close_path(cr);
  cairo_save(cr);
  // The clip lasts only until cairo_restore. If it were still set at the stroke, the outer half of
  // the border would be cut off. The path is not part of the saved state, so it outlives the
  // restore.
  cairo_clip_preserve(cr);
  // A gradient whose two stops are the same colour, as the original fill was.
  Color fill = isSelectedBackgroundView ? Color::rgb255(236, 227, 215, 0.6)
                                        : Color::rgb255(249, 245, 240, 1.0);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, miny, 0, maxy);
  cairo_pattern_add_color_stop_rgba(g, 0, fill.r(), fill.g(), fill.b(), fill.a());
  cairo_pattern_add_color_stop_rgba(g, 1, fill.r(), fill.g(), fill.b(), fill.a());
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  // The context holds its own reference to the pattern, so this gives up only the one from its
  // creation.
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0.69, 0.58, 0.49);
  cairo_set_line_width(cr, 1);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_stroke(cr);
}

// ---- cell ----

AnnotationViewCell::AnnotationViewCell(qx::ui::TableViewCellStyle style,
                                       const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  // Both backgrounds are QXKCellBackgroundView objects, and background() and selectedBackground()
  // depend on it. Only the flag set below tells them apart, by choosing the darker, partly
  // transparent fill.
  setBackgroundView(View::make<QXKCellBackgroundView>());
  auto selected = View::make<QXKCellBackgroundView>();
  selected->isSelectedBackgroundView = true;
  setSelectedBackgroundView(selected);
  bool pad = qx::ui::Device::isPad();
  annImage = View::make<qx::ui::ImageView>(Rect(10, 9, 29, 25));
  labelTime = View::make<qx::ui::Label>(Rect(47, 3, 168, 21));
  labelContent = View::make<qx::ui::Label>(Rect(47, 20, pad ? 190 : 240, 21));
  if (!pad) labelContent->setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
  labelAuthor = View::make<qx::ui::Label>(Rect(210, 3, 100, 21));
  for (const auto& label : {labelTime, labelContent, labelAuthor}) {
    label->setBackgroundColor(Color::clear());
    label->setFont(qx::ui::Font::boldSystemFont(13));
    label->setTextColor(kBrown);
    // The highlighted colour equals the normal one, so the text stays brown while a row is
    // selected.
    label->setHighlightedTextColor(kBrown);
    contentView()->addSubview(label);
  }
  contentView()->addSubview(annImage);
}

std::string AnnotationViewCell::displayText() const {
  return labelTime->text() + " | " + labelContent->text();
}

// The cast is unchecked and holds because the constructor installs this type. Setting a background
// view of another class on the cell would make the access undefined.
QXKCellBackgroundView* AnnotationViewCell::background() const {
  return static_cast<QXKCellBackgroundView*>(backgroundView().get());
}

QXKCellBackgroundView* AnnotationViewCell::selectedBackground() const {
  return static_cast<QXKCellBackgroundView*>(selectedBackgroundView().get());
}

// ---- screen ----

AnnotationViewController::AnnotationViewController() = default;
AnnotationViewController::~AnnotationViewController() = default;

void AnnotationViewController::viewDidLoad() {
  setTitle(Text("STRING_ANNOTATION"));
  // Stays false until the first getAnnotation has run, which keeps the text for an empty list from
  // showing before anything was looked up.
  bGetAnnotationFinished_ = false;
  qx::ui::View* v = view();
  v->setFrame(Rect(0, 0, v->frame().width(), v->frame().height()));
  bool pad = qx::ui::Device::isPad();
  bool newer = NewerThan614();

  titleLabel_ = qx::ui::View::make<qx::ui::Label>(Rect(80, 0, 130, 44));
  titleLabel_->setBackgroundColor(Color::clear());
  titleLabel_->setFont(qx::ui::Font::boldSystemFont(17));
  titleLabel_->setTextColor(kBrown);
  titleLabel_->setTextAlignment(qx::ui::TextAlignment::Center);
  titleLabel_->setText(Text("STRING_ANNOTATION"));

  backButton_ = BarButton(Rect(10, !pad && newer ? 28 : 8, 53, 31), Text("STRING_BACK"), kBackTag);
  // The button handlers capture a raw this, so they also carry a weak reference to alive_, which
  // expires when the controller is destroyed. A strong copy in the handler would keep the flag
  // alive and defeat the test.
  std::weak_ptr<bool> alive = alive_;
  backButton_->addAction(qx::ui::TouchUpInside, [this, alive](qx::ui::Control&) {
    if (!alive.expired()) backToRead();
  });
  v->addSubview(backButton_);
  editButton_ = BarButton(Rect(224, 8, 53, 31), Text("STRING_EDIT"), kEditTag);
  editButton_->addAction(qx::ui::TouchUpInside, [this, alive](qx::ui::Control&) {
    if (!alive.expired()) actionEdit();
  });
  v->addSubview(editButton_);

  // The empty frame is a placeholder; both branches below set the real one.
  tableView_ = qx::ui::View::make<qx::ui::TableView>(Rect(), qx::ui::TableViewStyle::Grouped);
  if (pad) {
    tableView_->setFrame(Rect(0, 45, 290, 298));
    // actionEdit adds to this inset and later subtracts the same amount, so the -20 survives an
    // edit session: -20, 180, -20.
    tableView_->setContentInset(qx::ui::EdgeInsets(0, 0, -20, 0));
  } else {
    double w = v->frame().width(), h = v->frame().height();
    tableView_->setFrame(Rect(0, 46, w, h - 92));
    if (newer) {
      editButton_->setFrame(Rect(257, 28, 53, 31));
      titleLabel_->setFrame(Rect(95, 20, 130, 45));
      // Everything moves down by 20 while the bottom edge stays put: 66 + h - 112 and 46 + h - 92
      // both give h - 46.
      tableView_->setFrame(Rect(0, 66, w, h - 112));
    } else {
      editButton_->setFrame(Rect(257, 8, 53, 31));
      titleLabel_->setFrame(Rect(95, 0, 130, 45));
    }
    editButton_->setAutoresizingMask(qx::ui::FlexibleLeftMargin | qx::ui::FlexibleRightMargin);
    titleLabel_->setAutoresizingMask(qx::ui::FlexibleLeftMargin | qx::ui::FlexibleRightMargin |
                                     qx::ui::FlexibleBottomMargin);
    tableView_->setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
  }
  v->addSubview(titleLabel_);
  tableView_->setBackgroundColor(Color::clear());
  tableView_->setOpaque(false);
  tableView_->setBackgroundView(nullptr);
  tableView_->setSeparatorStyle(qx::ui::TableViewSeparatorStyle::None);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  // The page count is read once, here, so sceneDelegate must be set before the view loads. Without
  // it the count is 0 and getAnnotation finds no pages to ask for.
  nTotalPageNumber_ = sceneDelegate ? sceneDelegate->numberOfPages() : 0;
  v->addSubview(tableView_);
  v->setBackgroundColor(Color::clear());
}

void AnnotationViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  refreshData();
}

void AnnotationViewController::didRotateFromInterfaceOrientation(int from) {
  ViewController::didRotateFromInterfaceOrientation(from);
  // A pad keeps the fixed frame from viewDidLoad, and before viewDidLoad there is no table to
  // place.
  if (qx::ui::Device::isPad() || !tableView_) return;
  const Rect frame = view()->frame();
  tableView_->setFrame(Rect(0, 46, frame.width(), frame.height() - 92));
  tableView_->reloadData();
}

void AnnotationViewController::refreshData() {
  std::weak_ptr<bool> alive = alive_;
  // Each call posts a rebuild of its own. The controller may be gone by the time it runs, hence
  // the check of alive before this is used.
  qx::RunLoop::Main().Post([this, alive] {
    if (!alive.expired()) showAnnotation();
  });
}

void AnnotationViewController::showAnnotation() {
  // The sections must be rebuilt before the reload, because the table's questions are answered
  // from arrayAnnotation_.
  getAnnotation();
  if (tableView_) tableView_->reloadData();
}

// Replaces all sections with new collections from the delegate. The old ones are released first,
// so a pointer obtained from objectAt must not be used after this call.
void AnnotationViewController::getAnnotation() {
  arrayAnnotation_.clear();
  // Pages count from 1. A page without a collection gets no section, so a section index is not a
  // page number: if only pages 3 and 7 have annotations, they become sections 0 and 1. Without a
  // delegate the list ends up empty.
  for (int page = 1; delegate && page <= nTotalPageNumber_; ++page) {
    std::unique_ptr<QXKAnnotationObjects> objects = delegate->getAnnotationsByPageNumber(page);
    if (objects) arrayAnnotation_.push_back({page, std::move(objects)});
  }
  bGetAnnotationFinished_ = true;
}

std::string AnnotationViewController::displayTime(const std::string& s) {
  int y, mo, d, h, mi, se;
  // The length is tested first, which makes the fixed positions below valid to read. Exactly 19
  // characters also means that text with a fraction or a time zone at its end is returned
  // unchanged.
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || !Digits(s, 0, 4, &y) || !Digits(s, 5, 2, &mo) || !Digits(s, 8, 2, &d) ||
      !Digits(s, 11, 2, &h) || !Digits(s, 14, 2, &mi) || !Digits(s, 17, 2, &se))
    return s;
  // Hour, minute and second need no lower limit, since Digits accepts no sign.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return s;
  std::string out = s;
  out[10] = ' ';
  return out;
}

qx::ui::ImagePtr AnnotationViewController::getAnnotationImage(
    const QXKAnnotationObject* object) const {
  if (!object) return nullptr;
  const char* file = nullptr;
  // The three text kinds share one picture and differ only in how the colour is laid over it
  // below.
  switch (object->nType) {
    case QXKAnnHighlight:
    case QXKAnnUnderline:
    case QXKAnnCrossline: file = "TextAnnotation"; break;
    case QXKAnnPencil: file = "FreelineAnnotation"; break;
    case QXKAnnNote: file = "remarkSmall"; break;
    default: return nullptr;
  }
  std::string folder = QXKSettingData::resourceFolder();
  if (folder.empty()) return nullptr;
  qx::ui::ImagePtr icon = qx::ui::Image::fromFile(folder + file + ".png");
  if (!icon || !icon->cairoSurface()) return nullptr;
  cairo_surface_t* src = icon->cairoSurface();
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  // The scale also sets the bar's thickness, so a value of zero or less is replaced by 1.
  double s = icon->scale() > 0 ? icon->scale() : 1;
  // The icon is copied to a new surface of the same pixel size and coloured there, leaving the
  // loaded image as it was.
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  const QXKAnnotationObject::Color& color = object->color();
  if (color && object->nType != QXKAnnNote) {
    cairo_set_source_rgba(cr, color->r(), color->g(), color->b(), color->a());
    // Drawing is in pixels, so the bar is two units times the scale. With scale 2 and a height of
    // 50 it is 4 thick: an underline covers 42 to 46, a crossline 23 to 27.
    double bar = 2 * s;
    switch (object->nType) {
      case QXKAnnHighlight:
        // Darken keeps the darker value of each channel, so white parts of the icon take the
        // colour and black ones stay black. Lighten, used for the pencil, does the reverse.
        cairo_set_operator(cr, CAIRO_OPERATOR_DARKEN);
        cairo_rectangle(cr, 0, 0, w, h);
        break;
      case QXKAnnUnderline: cairo_rectangle(cr, 0, h - 2 * bar, w, bar); break;
      case QXKAnnCrossline: cairo_rectangle(cr, 0, (h - bar) / 2, w, bar); break;
      case QXKAnnPencil:
        cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
        cairo_rectangle(cr, 0, 0, w, h);
        break;
    }
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return qx::ui::Image::adoptSurface(out, s);
}

void AnnotationViewController::backToRead() {
  if (delegate) delegate->popAnnotationViewController(this);
}

// Switches edit mode. The branches prepare the state being entered, while isEditing still reports
// the old one. Back is disabled during editing, so Done has to be pressed before it works again.
void AnnotationViewController::actionEdit() {
  if (!tableView_) return;
  bool newer = NewerThan614();
  qx::ui::EdgeInsets inset = tableView_->contentInset();
  if (tableView_->isEditing()) {
    editButton_->setTitle(Text("STRING_EDIT"));
    backButton_->setTitleColor(kBrown);
    backButton_->setEnabled(true);
    if (newer) tableView_->setSeparatorStyle(qx::ui::TableViewSeparatorStyle::None);
    inset.bottom -= 200;
  } else {
    editButton_->setTitle(Text("STRING_DONE"));
    backButton_->setTitleColor(Color::gray());
    backButton_->setEnabled(false);
    if (newer) tableView_->setSeparatorStyle(qx::ui::TableViewSeparatorStyle::SingleLine);
    inset.bottom += 200;
  }
  tableView_->setContentInset(inset);
  tableView_->setEditing(!tableView_->isEditing(), true);
  // The reload has to follow setEditing, because cellForRowAtIndexPath and canEditRowAtIndexPath
  // look at isEditing.
  tableView_->reloadData();
}

// Gives null for a path outside the current sections. The sign is tested before the cast to
// size_t, which would turn a negative index into a huge one. The collection needs no null test, as
// getAnnotation stores none that is null.
QXKAnnotationObject* AnnotationViewController::objectAt(const qx::ui::IndexPath& ip) const {
  if (ip.section < 0 || static_cast<size_t>(ip.section) >= arrayAnnotation_.size()) return nullptr;
  const auto& list = arrayAnnotation_[static_cast<size_t>(ip.section)].objs->annObjects();
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= list.size()) return nullptr;
  return list[static_cast<size_t>(ip.row)].get();
}

int AnnotationViewController::numberOfSectionsInTableView(qx::ui::TableView&) {
  // An empty list still reports one section, with no rows, so that there is a footer to carry the
  // text for no annotations.
  return noSections() ? 1 : static_cast<int>(arrayAnnotation_.size());
}

int AnnotationViewController::numberOfRowsInSection(qx::ui::TableView&, int section) {
  if (noSections() || section < 0 || static_cast<size_t>(section) >= arrayAnnotation_.size())
    return 0;
  return arrayAnnotation_[static_cast<size_t>(section)].objs->getAnnotationCount();
}

std::string AnnotationViewController::titleForHeaderInSection(qx::ui::TableView&, int section) {
  if (noSections() || section < 0 || static_cast<size_t>(section) >= arrayAnnotation_.size())
    return "";
  std::string format = Text("STRING_PAGENUMBER");
  int page = arrayAnnotation_[static_cast<size_t>(section)].pagenumber;
  // The table's format has one integer placeholder; anything else is shown as it stands.
  size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  // A second percent sign after the placeholder means a format this code does not fill in.
  // Otherwise "Page %d" with page 7 becomes "Page 7".
  if (format.find('%', at + 2) != std::string::npos) return format;
  return format.substr(0, at) + std::to_string(page) + format.substr(at + 2);
}

std::string AnnotationViewController::titleForFooterInSection(qx::ui::TableView&, int) {
  return noSections() && bGetAnnotationFinished_ ? Text("STRING_NOANNOTATIONS") : "";
}

double AnnotationViewController::heightForRowAtIndexPath(qx::ui::TableView&,
                                                         const qx::ui::IndexPath&) {
  return noSections() && bGetAnnotationFinished_ ? 0 : 44;
}

bool AnnotationViewController::canEditRowAtIndexPath(qx::ui::TableView& tv,
                                                     const qx::ui::IndexPath&) {
  // On newer systems a row can be edited only while the table is in edit mode, on older ones at
  // any time.
  return NewerThan614() ? tv.isEditing() : true;
}

void AnnotationViewController::commitEditingStyle(qx::ui::TableView& tv,
                                                  qx::ui::TableViewCellEditingStyle style,
                                                  const qx::ui::IndexPath& ip) {
  if (style != qx::ui::TableViewCellEditingStyle::Delete) return;
  QXKAnnotationObject* object = objectAt(ip);
  if (!object) return;
  // The object belongs to the current sections, so it is handed over before getAnnotation releases
  // them. The rebuild runs at once instead of through refreshData, so the table reloads with
  // counts that match the deletion.
  if (delegate) delegate->deleteAnnotation(object);
  getAnnotation();
  tv.reloadData();
}

void AnnotationViewController::didSelectRowAtIndexPath(qx::ui::TableView&,
                                                       const qx::ui::IndexPath& ip) {
  QXKAnnotationObject* object = objectAt(ip);
  if (object && delegate) delegate->annotationViewController(this, object);
}

qx::ui::TableViewCellPtr AnnotationViewController::cellForRowAtIndexPath(
    qx::ui::TableView& tv, const qx::ui::IndexPath& ip) {
  static const char kId[] = "AnnotationViewCell";
  std::shared_ptr<AnnotationViewCell> cell =
      std::dynamic_pointer_cast<AnnotationViewCell>(tv.dequeueReusableCellWithIdentifier(kId));
  // Covers both an empty reuse pool and a cell of another class, since the dynamic cast gives null
  // for each.
  if (!cell)
    cell = qx::ui::View::make<AnnotationViewCell>(qx::ui::TableViewCellStyle::Default, kId);
  QXKAnnotationObject* object = objectAt(ip);
  if (!object) return cell;
  int rows = numberOfRowsInSection(tv, ip.section);
  // A single row is both first and last, so it has to be tested first. Three rows get 1, 3, 2.
  int position = rows == 1 ? 0 : ip.row == 0 ? 1 : ip.row == rows - 1 ? 2 : 3;
  cell->background()->setPosition(position);
  cell->selectedBackground()->setPosition(position);
  cell->selectedBackground()->isSelectedBackgroundView = true;
  cell->labelTime->setText(displayTime(object->createdTime));
  cell->annImage->setBackgroundColor(Color::clear());
  cell->annImage->setImage(getAnnotationImage(object));
  std::string content;
  switch (object->nType) {
    case QXKAnnHighlight:
    case QXKAnnUnderline:
    case QXKAnnCrossline:
      if (sceneDelegate)
        if (auto text = sceneDelegate->getContentTextforAnnObject(object)) content = *text;
      break;
    case QXKAnnNote:
      // The cast relies on nType alone to tell the object's class.
      content = static_cast<QXKAnnNoteObject*>(object)->strContent;
      break;
    default: break;
  }
  // Set even when empty, because a reused cell still holds the text of the row it showed before.
  cell->labelContent->setText(content);
  cell->labelAuthor->setText("");
  if (!qx::ui::Device::isPad()) cell->background()->setNeedsDisplay();
  if (NewerThan614() && tv.isEditing()) {
    // In edit mode on newer systems the rounded shape gives way to a flat colour and the separator
    // lines from actionEdit. This must come after the position set above, which it overrides. The
    // other branch clears the colour, as a reused cell may come from edit mode.
    cell->background()->setPosition(-1);
    cell->setBackgroundColor(Color::rgba(0.98, 0.96, 0.94));
  } else {
    cell->setBackgroundColor(Color::clear());
  }
  return cell;
}
