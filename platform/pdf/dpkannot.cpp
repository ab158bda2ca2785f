// Annotations over MuPDF's object layer. Design note: the annotations are edited as plain
// dictionaries of the page's /Annots array, not through MuPDF's pdf_annot objects, because
// those rewrite appearances, dates and flags on their own and so would change annotations of
// other programs. Every MuPDF call runs inside Try() below, whose frame holds no C++ object
// with a destructor (MuPDF reports failure by longjmp); the lambdas given to it keep to plain
// values and write into containers of the caller's frame. Positions are given and taken in
// the page space of dpkdoc.h and written in user space: on a rotated page every point, box and
// appearance goes through the page's turn.
#include "platform/pdf/dpkannot.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int kMaxAnnots = 20000;     // entries of one /Annots array looked at
constexpr int kMaxValues = 1 << 20;   // numbers read from one quad or ink array

// The return value is 1 only when the body ran to its end; an error is swallowed here and not
// thrown further. A plain return inside the body leaves just the lambda, so it counts as success
// and still lets MuPDF unwind its try stack. Bodies write through references into the caller's
// frame, so what they stored before an error stays stored. That is why callers that must know
// about a found or changed entry set their own flag as the last step.
template <class F>
__attribute__((noinline)) int Try(fz_context* ctx, F&& body) {
  // Changed between the setjmp in fz_try and a possible longjmp, so without volatile its value
  // would be undefined afterwards.
  volatile int ok = 0;
  fz_try(ctx) {
    body();
    ok = 1;
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// Links, form fields, a missing subtype and anything else not named here come out as
// DPK_ANNOT_OTHER. DPKRunPageWithoutKitAnnots draws exactly that rest, so a type added here also
// stops being drawn there.
int TypeOf(fz_context* ctx, pdf_obj* dict) {
  pdf_obj* subtype = pdf_dict_get(ctx, dict, PDF_NAME(Subtype));
  if (pdf_name_eq(ctx, subtype, PDF_NAME(Text))) return DPK_ANNOT_TEXT;
  if (pdf_name_eq(ctx, subtype, PDF_NAME(Popup))) return DPK_ANNOT_POPUP;
  if (pdf_name_eq(ctx, subtype, PDF_NAME(Highlight))) return DPK_ANNOT_HIGHLIGHT;
  if (pdf_name_eq(ctx, subtype, PDF_NAME(Underline))) return DPK_ANNOT_UNDERLINE;
  if (pdf_name_eq(ctx, subtype, PDF_NAME(StrikeOut))) return DPK_ANNOT_STRIKEOUT;
  if (pdf_name_eq(ctx, subtype, PDF_NAME(Ink))) return DPK_ANNOT_INK;
  return DPK_ANNOT_OTHER;
}

// A point through the matrix in doubles: the caller's positions are not cut to floats.
void Turn(fz_matrix m, double* x, double* y) {
  // Both results are worked out before either is stored, because each needs the old x and the old
  // y.
  const double tx = m.a * *x + m.c * *y + m.e, ty = m.b * *x + m.d * *y + m.f;
  *x = tx;
  *y = ty;
}

// x y pairs through the matrix, in place (an odd last value stays as it is).
void TurnPoints(std::vector<double>* xy, fz_matrix m) {
  // An unturned page skips the arithmetic, so its values come back bit for bit.
  if (fz_is_identity(m)) return;
  for (size_t i = 0; i + 1 < xy->size(); i += 2) Turn(m, &(*xy)[i], &(*xy)[i + 1]);
}

// Turns by quarter turns keep a box a box: its two corners turned span it again.
__DPK_BOX Turned(const __DPK_BOX& box, fz_matrix m) {
  if (fz_is_identity(m)) return box;
  double x0 = box.left, y0 = box.bottom, x1 = box.right, y1 = box.top;
  Turn(m, &x0, &y0);
  Turn(m, &x1, &y1);
  // The order of the values is left, top, right, bottom: the larger y comes second.
  return {std::min(x0, x1), std::max(y0, y1), std::max(x0, x1), std::min(y0, y1)};
}

// The reverse of TypeOf for the types that can be created; null for the others makes Add refuse
// them.
const char* SubtypeName(int type) {
  switch (type) {
    case DPK_ANNOT_TEXT: return "Text";
    case DPK_ANNOT_POPUP: return "Popup";
    case DPK_ANNOT_HIGHLIGHT: return "Highlight";
    case DPK_ANNOT_UNDERLINE: return "Underline";
    case DPK_ANNOT_STRIKEOUT: return "StrikeOut";
    case DPK_ANNOT_INK: return "Ink";
    default: return nullptr;
  }
}

// Decides which annotations have an author, a creation date and a popup. A popup is the only kit
// type without them.
bool IsMarkup(int type) { return type != DPK_ANNOT_POPUP && type != DPK_ANNOT_OTHER; }
bool IsTextMarkup(int type) {
  return type == DPK_ANNOT_HIGHLIGHT || type == DPK_ANNOT_UNDERLINE ||
         type == DPK_ANNOT_STRIKEOUT;
}

// A number as PDF content wants it: no exponent, no trailing zeros.
void AppendNumber(std::string* out, double v) {
  // PDF has no way to write infinity or NaN, and one such word would spoil the operators after it.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  // Four decimals, then the tail is cut: 12.5 becomes "12.5000" and then "12.5", 3 becomes
  // "3.0000", "3." and then "3". The cut stops at the point, so 100 keeps its zeros.
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 prints as "-0.0000" and is cut down to "-0", which is written
  // as plain 0.
  if (s == "-0" || s.empty()) s = "0";
  *out += s;
  *out += ' ';
}

std::string Utf8(const std::wstring& w) { return DPKUtf8(w.c_str()); }

// Appends without clearing, so callers empty the vector first when they need to. An entry that is
// not a number is read as 0 and keeps its place, so that later pairs do not shift.
void ReadNumbers(fz_context* ctx, pdf_obj* array, std::vector<double>* out) {
  int n = std::min(pdf_array_len(ctx, array), kMaxValues);
  for (int i = 0; i < n; ++i) out->push_back(pdf_to_real(ctx, pdf_array_get(ctx, array, i)));
}

class DPKAnnotListImpl;

// One annotation dictionary seen through the kit's interface. Nothing is cached: getters read the
// dictionary and setters write it at once, so two views of the same object agree. The list owns
// these objects and outlives them, which is why the lock, the document and the page's matrices are
// reached through it.
class DPKAnnot : public IDPKAnnotation {
 public:
  // Takes over the reference passed in as `entry`; Wrap makes one with pdf_keep_obj and the
  // destructor gives it back.
  DPKAnnot(DPKAnnotListImpl* list, pdf_obj* entry, int type)
      : list_(list), entry_(entry), type_(type) {}
  ~DPKAnnot() override;

  // A single object plays all the roles, so a match returns this object itself. Null tells the
  // caller that the annotation's type lacks the role, for instance ink on a highlight.
  IDPKAnnotation* QueryInterface(int iid) override {
    switch (iid) {
      case DPK_IID_EDITOR: return this;
      case DPK_IID_MARKUP:
      case DPK_IID_MARKUP_EDITOR: return IsMarkup(type_) ? this : nullptr;
      case DPK_IID_POPUP:
      case DPK_IID_POPUP_EDITOR: return type_ == DPK_ANNOT_POPUP ? this : nullptr;
      case DPK_IID_TEXTMARKUP:
      case DPK_IID_TEXTMARKUP_EDITOR: return IsTextMarkup(type_) ? this : nullptr;
      case DPK_IID_INK:
      case DPK_IID_INK_EDITOR: return type_ == DPK_ANNOT_INK ? this : nullptr;
      default: return nullptr;
    }
  }
  int GetType() override { return type_; }
  long GetKey() override;
  int GetFlags() override;
  long GetContents(std::wstring* text) override;
  long GetBoundingBox(__DPK_BOX* box) override;
  double GetBorderWidth() override;
  int GetDashArray(std::vector<double>* dashes) override;
  int GetColorArray(std::vector<double>* components) override;
  IDPKAnnotation* GetPopup() override;
  long GetAuthor(std::wstring* author) override;
  long GetCreationDate(std::string* date) override;
  IDPKAnnotation* GetParent() override;
  int GetQuadArray(std::vector<double>* quads) override;
  int GetInkCount() override;
  long GetInkByIndex(int index, std::vector<__DK_POS_D>* points) override;

  long SetFlags(int flags) override;
  long SetContents(const std::wstring& text) override;
  long SetBoundingBox(const __DPK_BOX& box) override;
  long SetBorderWidth(double width) override;
  long SetDashArray(const std::vector<double>& dashes) override;
  long SetColorArray(const std::vector<double>& components) override;
  long SetModificationDate(const std::string& date) override;
  IDPKAppearanceStream* CreateAppearanceStream() override;
  long RemoveAppearanceStream() override;
  long SetPopup(IDPKAnnotation* popup) override;
  long SetAuthor(const std::wstring& author) override;
  long SetCreationDate(const std::string& date) override;
  long SetParent(IDPKAnnotation* parent) override;
  long SetOpen(bool open) override;
  long SetQuadArray(const std::vector<double>& quads) override;
  long InkAdd(const std::vector<__DK_POS_D>& points) override;
  long InkReplaceAt(int index, const std::vector<__DK_POS_D>& points) override;
  long InkRemoveAt(int index) override;

  /// Writes the normal appearance; the stream object is made at the first call.
  bool WriteAppearance(const std::string& content, bool multiply);
  // Borrowed: the reference stays with this object, and whoever stores the entry elsewhere must
  // keep it themselves.
  pdf_obj* entry() const { return entry_; }

 private:
  // The lock is recursive because locked methods call one another: InkAdd calls InkReplaceAt,
  // CreateAppearanceStream calls WriteAppearance, and FindByKey calls GetKey.
  std::recursive_mutex& lock() const;
  // Asked for anew in each method and not stored, since a MuPDF context belongs to one thread and
  // the caller's thread may differ from call to call. It is null while the engine is stopped, so
  // it is tested before use.
  fz_context* ctx() const { return DPKThreadContext(); }
  pdf_document* doc() const;
  long SetString(pdf_obj* key, const std::string& bytes, bool text);
  long GetText(pdf_obj* key, std::string* out);
  IDPKAnnotation* Linked(pdf_obj* key);
  long SetLink(pdf_obj* key, IDPKAnnotation* other);

  DPKAnnotListImpl* list_;
  pdf_obj* entry_;  // kept: an indirect reference, or the dictionary itself when direct
  // Fixed when the wrapper is made; a later change of the dictionary's subtype is not noticed.
  int type_;
  std::unique_ptr<IDPKAppearanceStream> appearance_;
  // Zero means that the next WriteAppearance makes a new form; a positive number means that it
  // only replaces that form's data.
  int apNum_ = 0;  // object number of the appearance stream written by us
};

// Collects PDF operators as text and hands the whole text to WriteAppearance after each operation.
// The annotation therefore holds a current appearance at any moment and no closing call is needed,
// at the price of rewriting the stream each time. Coordinates are page space and go out as given,
// because the form's matrix does the turning.
class DPKAppearance : public IDPKAppearanceStream {
 public:
  explicit DPKAppearance(DPKAnnot* annot) : annot_(annot) {}
  void SaveState() override { Op("q"); }
  void RestoreState() override { Op("Q"); }
  void SetBlendMode(int mode) override {
    // Never set back: the earlier part of the content still names /Multiply, so the resource has
    // to remain even when the mode returns to normal.
    if (mode == DPK_BLEND_MULTIPLY) multiply_ = true;
    Op(mode == DPK_BLEND_MULTIPLY ? "/Multiply gs" : "/Normal gs");
  }
  void SetFillColor(double r, double g, double b) override { Numbers({r, g, b}, "rg"); }
  void SetStrokeColor(double r, double g, double b) override { Numbers({r, g, b}, "RG"); }
  void SetLineWidth(double width) override { Numbers({width}, "w"); }
  // Dashes 3 and 2 with phase 0 give "[3 2 ] 0 d"; an empty list gives "[] 0 d", a solid line.
  void SetLineDash(double phase, const std::vector<double>& dashes) override {
    std::string s = "[";
    for (double d : dashes) AppendNumber(&s, d);
    s += "] ";
    AppendNumber(&s, phase);
    content_ += s + "d\n";
    annot_->WriteAppearance(content_, multiply_);
  }
  void MoveTo(__DK_POS_D p) override { Numbers({p.x, p.y}, "m"); }
  void AddLineTo(__DK_POS_D p) override { Numbers({p.x, p.y}, "l"); }
  // The first point starts the subpath and the others extend it. The stream is written once after
  // the loop and not once per point, which matters for long ink strokes.
  void AddLines(const std::vector<__DK_POS_D>& points) override {
    for (size_t i = 0; i < points.size(); ++i) {
      AppendNumber(&content_, points[i].x);
      AppendNumber(&content_, points[i].y);
      content_ += i == 0 ? "m\n" : "l\n";
    }
    annot_->WriteAppearance(content_, multiply_);
  }
  void ClosePath() override { Op("h"); }
  void FillPath(bool nonZero) override { Op(nonZero ? "f" : "f*"); }
  void StrokePath() override { Op("S"); }

 private:
  void Op(const char* op) {
    content_ += op;
    content_ += '\n';
    annot_->WriteAppearance(content_, multiply_);
  }
  // Operands come before the operator in PDF content: 1, 0.5, 0 with "rg" gives "1 0.5 0 rg". Op
  // then adds the line end and writes the stream.
  void Numbers(std::initializer_list<double> values, const char* op) {
    for (double v : values) AppendNumber(&content_, v);
    Op(op);
  }
  // Not owned; the annotation owns this stream object, so the pointer is valid for as long as the
  // stream exists.
  DPKAnnot* annot_;
  std::string content_;
  bool multiply_ = false;
};

// The annotations of one page in the order of its /Annots array. Wrappers live in two maps until
// the list itself goes, while the ordered view holds plain pointers into them and is rebuilt by
// Refresh. A pointer given out thus survives a refresh and even the removal of its annotation, but
// an index does not.
class DPKAnnotListImpl : public IDPKAnnotList {
 public:
  DPKAnnotListImpl(std::recursive_mutex* lock, pdf_document* doc, pdf_page* page,
                   const float fromUser[6])
      : lock_(lock), doc_(doc), page_(page),
        fromUser_(fz_make_matrix(fromUser[0], fromUser[1], fromUser[2], fromUser[3],
                                 fromUser[4], fromUser[5])),
        toUser_(fz_invert_matrix(fromUser_)) {}

  int GetAnnotCount() override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    return static_cast<int>(order_.size());
  }
  IDPKAnnotation* GetAnnotByIndex(int index) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    return index >= 0 && static_cast<size_t>(index) < order_.size() ? order_[index] : nullptr;
  }
  int FindByKey(long key) override {
    std::lock_guard<std::recursive_mutex> hold(*lock_);
    // Direct annotations report key 0, so a search for 0 would hit the first of them by chance.
    if (key <= 0) return -1;
    for (size_t i = 0; i < order_.size(); ++i)
      if (order_[i]->GetKey() == key) return static_cast<int>(i);
    return -1;
  }
  IDPKAnnotation* Add(int type) override;
  long RemoveAt(int index) override;

  /// Reads /Annots again; 0 when the page has no array (and `create` is false) or MuPDF failed.
  bool Refresh(bool create);
  /// The wrapper of an annotation dictionary reached through a link (maybe not in /Annots).
  DPKAnnot* Wrap(pdf_obj* entry);

  // Shared with the owner of the document and not owned here; DPKLoadAnnotList takes the same one
  // before it calls Refresh.
  std::recursive_mutex* lock_;
  pdf_document* doc_;
  pdf_page* page_;
  // Must stay declared before toUser_, whose initializer inverts it: members are initialized in
  // the order of declaration.
  fz_matrix fromUser_;  // user space to page space
  fz_matrix toUser_;

 private:
  pdf_obj* Annots(fz_context* ctx, bool create);

  // Keyed by object number, so an annotation found in /Annots and the same one reached through a
  // Popup or Parent link share one wrapper.
  std::map<long, std::unique_ptr<DPKAnnot>> byKey_;       // indirect annotations
  // These have no object number, so the dictionary's address is the key. The wrapper keeps a
  // reference to the dictionary, so the address cannot be reused by another one while it is in the
  // map.
  std::map<pdf_obj*, std::unique_ptr<DPKAnnot>> direct_;  // written inside /Annots
  std::vector<DPKAnnot*> order_;
};

// Once the engine has stopped there is no context to drop the reference with, and the call is left
// out.
DPKAnnot::~DPKAnnot() {
  fz_context* c = DPKThreadContext();
  if (c) pdf_drop_obj(c, entry_);
}

std::recursive_mutex& DPKAnnot::lock() const { return *list_->lock_; }
pdf_document* DPKAnnot::doc() const { return list_->doc_; }

// The object number, which stays the same when positions in /Annots shift; 0 for a direct
// dictionary or while the engine is stopped.
long DPKAnnot::GetKey() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  return c && pdf_is_indirect(c, entry_) ? pdf_to_num(c, entry_) : 0;
}

int DPKAnnot::GetFlags() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  int flags = 0;
  fz_context* c = ctx();
  if (c) Try(c, [&] { flags = pdf_dict_get_int(c, entry_, PDF_NAME(F)); });
  return flags;
}

// Reads a text string and converts it from the PDF's own encoding to UTF-8. Callers hold the lock.
// A missing entry or one of another type is a failure and leaves `out` alone, whereas an empty
// string is a success.
long DPKAnnot::GetText(pdf_obj* key, std::string* out) {
  fz_context* c = ctx();
  if (!c || !out) return DPKR_FAILED;
  int found = 0;
  Try(c, [&] {
    pdf_obj* v = pdf_dict_get(c, entry_, key);
    if (pdf_is_string(c, v)) {
      const char* s = pdf_to_text_string(c, v);
      out->assign(s ? s : "");
      found = 1;
    }
  });
  return found ? DPKR_OK : DPKR_FAILED;
}

long DPKAnnot::GetContents(std::wstring* text) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  std::string s;
  if (!text || GetText(PDF_NAME(Contents), &s) != DPKR_OK) return DPKR_FAILED;
  *text = DPKWideFromUtf8(s.c_str());
  return DPKR_OK;
}

long DPKAnnot::GetAuthor(std::wstring* author) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  std::string s;
  if (!author || !IsMarkup(type_) || GetText(PDF_NAME(T), &s) != DPKR_OK) return DPKR_FAILED;
  *author = DPKWideFromUtf8(s.c_str());
  return DPKR_OK;
}

// A date is handed over as its raw bytes, with no decoding or parsing, and SetCreationDate writes
// it back in the same way.
long DPKAnnot::GetCreationDate(std::string* date) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !date || !IsMarkup(type_)) return DPKR_FAILED;
  int found = 0;
  Try(c, [&] {
    pdf_obj* v = pdf_dict_get(c, entry_, PDF_NAME(CreationDate));
    if (pdf_is_string(c, v)) {
      date->assign(pdf_to_str_buf(c, v), pdf_to_str_len(c, v));
      found = 1;
    }
  });
  return found ? DPKR_OK : DPKR_FAILED;
}

long DPKAnnot::GetBoundingBox(__DPK_BOX* box) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !box) return DPKR_FAILED;
  int found = 0;
  Try(c, [&] {
    pdf_obj* r = pdf_dict_get(c, entry_, PDF_NAME(Rect));
    if (pdf_array_len(c, r) >= 4) {
      double v[4];
      for (int i = 0; i < 4; ++i) v[i] = pdf_to_real(c, pdf_array_get(c, r, i));
      // A PDF rectangle may name any two opposite corners, so [30 50 10 20] has to read the same
      // as [10 20 30 50].
      box->left = std::min(v[0], v[2]);
      box->right = std::max(v[0], v[2]);
      box->bottom = std::min(v[1], v[3]);
      box->top = std::max(v[1], v[3]);
      found = 1;
    }
  });
  // Turned only when something was read: otherwise the caller's box would be turned although it
  // still holds the caller's own values.
  if (found) *box = Turned(*box, list_->fromUser_);
  return found ? DPKR_OK : DPKR_FAILED;
}

// The W entry of the BS dictionary wins over the third number of the older Border array. With
// neither, or when reading fails, the width is 1, the default of the PDF format.
double DPKAnnot::GetBorderWidth() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  double width = 1;
  if (!c) return width;
  Try(c, [&] {
    pdf_obj* bs = pdf_dict_get(c, entry_, PDF_NAME(BS));
    pdf_obj* w = pdf_dict_get(c, bs, PDF_NAME(W));
    pdf_obj* border = pdf_dict_get(c, entry_, PDF_NAME(Border));
    if (pdf_is_number(c, w))
      width = pdf_to_real(c, w);
    else if (pdf_array_len(c, border) >= 3)
      width = pdf_to_real(c, pdf_array_get(c, border, 2));
  });
  return std::isfinite(width) ? width : 1;
}

// Returns -1 when there is no dash array at all and 0 when there is one without entries, so
// callers can tell the two apart. BS is asked first, then the fourth entry of Border.
int DPKAnnot::GetDashArray(std::vector<double>* dashes) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !dashes) return -1;
  dashes->clear();
  int count = -1;
  Try(c, [&] {
    pdf_obj* d = pdf_dict_get(c, pdf_dict_get(c, entry_, PDF_NAME(BS)), PDF_NAME(D));
    if (!pdf_is_array(c, d)) {
      pdf_obj* border = pdf_dict_get(c, entry_, PDF_NAME(Border));
      d = pdf_array_get(c, border, 3);
    }
    if (pdf_is_array(c, d)) {
      ReadNumbers(c, d, dashes);
      count = static_cast<int>(dashes->size());
    }
  });
  return count;
}

int DPKAnnot::GetColorArray(std::vector<double>* components) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !components) return 0;
  components->clear();
  Try(c, [&] {
    pdf_obj* color = pdf_dict_get(c, entry_, PDF_NAME(C));
    // A colour has at most four components, so a longer array is treated as no colour and not cut
    // to a wrong one.
    if (pdf_array_len(c, color) <= 4) ReadNumbers(c, color, components);
  });
  return static_cast<int>(components->size());
}

// Follows a link to another annotation. The target need not be listed in /Annots, and its wrapper
// comes from the list's maps. Callers hold the lock.
IDPKAnnotation* DPKAnnot::Linked(pdf_obj* key) {
  fz_context* c = ctx();
  if (!c) return nullptr;
  pdf_obj* target = nullptr;
  Try(c, [&] {
    pdf_obj* v = pdf_dict_get(c, entry_, key);
    if (pdf_is_dict(c, v)) target = v;
  });
  // Wrap runs after Try has ended, since it makes C++ objects that a longjmp would skip over, and
  // it guards its own MuPDF calls.
  return target ? list_->Wrap(target) : nullptr;
}

IDPKAnnotation* DPKAnnot::GetPopup() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return IsMarkup(type_) ? Linked(PDF_NAME(Popup)) : nullptr;
}

IDPKAnnotation* DPKAnnot::GetParent() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return type_ == DPK_ANNOT_POPUP ? Linked(PDF_NAME(Parent)) : nullptr;
}

int DPKAnnot::GetQuadArray(std::vector<double>* quads) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !quads || !IsTextMarkup(type_)) return 0;
  quads->clear();
  Try(c, [&] { ReadNumbers(c, pdf_dict_get(c, entry_, PDF_NAME(QuadPoints)), quads); });
  // A quad is four points, eight numbers, and an incomplete last one is dropped: 19 numbers become
  // 16 and the result is 2.
  quads->resize(quads->size() / 8 * 8);
  TurnPoints(quads, list_->fromUser_);
  return static_cast<int>(quads->size() / 8);
}

int DPKAnnot::GetInkCount() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  int n = 0;
  if (c && type_ == DPK_ANNOT_INK)
    Try(c, [&] { n = pdf_array_len(c, pdf_dict_get(c, entry_, PDF_NAME(InkList))); });
  // Capped like the other counts, so a damaged file cannot send the caller through an endless loop
  // of strokes.
  return std::min(n, kMaxAnnots);
}

long DPKAnnot::GetInkByIndex(int index, std::vector<__DK_POS_D>* points) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !points || type_ != DPK_ANNOT_INK || index < 0) return DPKR_FAILED;
  points->clear();
  std::vector<double> values;
  int found = 0;
  Try(c, [&] {
    pdf_obj* ink = pdf_dict_get(c, entry_, PDF_NAME(InkList));
    if (index < pdf_array_len(c, ink)) {
      ReadNumbers(c, pdf_array_get(c, ink, index), &values);
      found = 1;
    }
  });
  // The pairs are turned while still flat numbers; an odd last value has no partner and is left
  // out by the loop below.
  TurnPoints(&values, list_->fromUser_);
  for (size_t i = 0; i + 1 < values.size(); i += 2) points->push_back({values[i], values[i + 1]});
  return found ? DPKR_OK : DPKR_FAILED;
}

long DPKAnnot::SetFlags(int flags) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  return c && Try(c, [&] { pdf_dict_put_int(c, entry_, PDF_NAME(F), flags); }) ? DPKR_OK
                                                                                : DPKR_FAILED;
}

// With `text` set the bytes are UTF-8 and MuPDF picks the PDF text encoding; without it they are
// stored as they are, which dates need. Callers hold the lock.
long DPKAnnot::SetString(pdf_obj* key, const std::string& bytes, bool text) {
  fz_context* c = ctx();
  if (!c) return DPKR_FAILED;
  const char* s = bytes.c_str();
  size_t n = bytes.size();
  return Try(c, [&] {
           pdf_dict_put_drop(c, entry_, key,
                             text ? pdf_new_text_string(c, s) : pdf_new_string(c, s, n));
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

long DPKAnnot::SetContents(const std::wstring& text) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return SetString(PDF_NAME(Contents), Utf8(text), true);
}

long DPKAnnot::SetAuthor(const std::wstring& author) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (!IsMarkup(type_)) return DPKR_FAILED;
  return SetString(PDF_NAME(T), Utf8(author), true);
}

long DPKAnnot::SetCreationDate(const std::string& date) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (!IsMarkup(type_)) return DPKR_FAILED;
  return SetString(PDF_NAME(CreationDate), date, false);
}

long DPKAnnot::SetModificationDate(const std::string& date) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return SetString(PDF_NAME(M), date, false);
}

long DPKAnnot::SetBoundingBox(const __DPK_BOX& box) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c) return DPKR_FAILED;
  // Checked before anything is written, so a refused box leaves the old rectangle in place.
  for (double x : {box.left, box.bottom, box.right, box.top})
    if (!std::isfinite(x)) return DPKR_FAILED;
  const __DPK_BOX user = Turned(box, list_->toUser_);
  double v[4] = {user.left, user.bottom, user.right, user.top};
  pdf_document* d = doc();
  return Try(c, [&] {
           pdf_obj* r = pdf_new_array(c, d, 4);
           // The array is handed to the dictionary first and filled afterwards. From then on the
           // dictionary owns it, so an error in a push leaks nothing, and `r` remains usable
           // because the dictionary holds it. The other array setters follow the same order.
           pdf_dict_put_drop(c, entry_, PDF_NAME(Rect), r);
           for (double x : v) pdf_array_push_real(c, r, x);
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

long DPKAnnot::SetBorderWidth(double width) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !std::isfinite(width) || width < 0) return DPKR_FAILED;
  pdf_document* d = doc();
  return Try(c, [&] {
           // An existing BS dictionary is edited in place, so its dash pattern and style survive a
           // change of width.
           pdf_obj* bs = pdf_dict_get(c, entry_, PDF_NAME(BS));
           if (!pdf_is_dict(c, bs)) {
             bs = pdf_new_dict(c, d, 2);
             pdf_dict_put_drop(c, entry_, PDF_NAME(BS), bs);
           }
           pdf_dict_put_real(c, bs, PDF_NAME(W), width);
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

long DPKAnnot::SetDashArray(const std::vector<double>& dashes) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c) return DPKR_FAILED;
  for (double x : dashes)
    if (!std::isfinite(x) || x < 0) return DPKR_FAILED;
  pdf_document* d = doc();
  const std::vector<double>* values = &dashes;
  return Try(c, [&] {
           pdf_obj* bs = pdf_dict_get(c, entry_, PDF_NAME(BS));
           if (!pdf_is_dict(c, bs)) {
             bs = pdf_new_dict(c, d, 3);
             pdf_dict_put_drop(c, entry_, PDF_NAME(BS), bs);
           }
           // No dashes means a solid line: the pattern goes and the style becomes S. In the last
           // lines of this body D is likewise both the key of the pattern and the name of the
           // dashed style.
           if (values->empty()) {
             pdf_dict_del(c, bs, PDF_NAME(D));
             pdf_dict_put(c, bs, PDF_NAME(S), PDF_NAME(S));
             return;
           }
           pdf_obj* a = pdf_new_array(c, d, static_cast<int>(values->size()));
           pdf_dict_put_drop(c, bs, PDF_NAME(D), a);
           for (double x : *values) pdf_array_push_real(c, a, x);
           pdf_dict_put(c, bs, PDF_NAME(S), PDF_NAME(D));
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

long DPKAnnot::SetColorArray(const std::vector<double>& components) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  size_t n = components.size();
  // One component is gray, three are RGB and four are CMYK; two mean nothing in PDF. None is
  // allowed and removes the colour entry.
  if (!c || n == 2 || n > 4) return DPKR_FAILED;
  // Written as a negated range test so that NaN, which fails any comparison, is refused too.
  for (double x : components)
    if (!(x >= 0 && x <= 1)) return DPKR_FAILED;
  pdf_document* d = doc();
  const std::vector<double>* values = &components;
  return Try(c, [&] {
           if (values->empty()) {
             pdf_dict_del(c, entry_, PDF_NAME(C));
             return;
           }
           pdf_obj* a = pdf_new_array(c, d, static_cast<int>(values->size()));
           pdf_dict_put_drop(c, entry_, PDF_NAME(C), a);
           for (double x : *values) pdf_array_push_real(c, a, x);
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

// Starts a fresh, empty appearance. Set the bounding box before this call: the form takes its box
// from Rect now, and later drawing does not update it. A stream returned by an earlier call is
// destroyed here, so its pointer must not be used again.
IDPKAppearanceStream* DPKAnnot::CreateAppearanceStream() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  appearance_ = std::make_unique<DPKAppearance>(this);
  apNum_ = 0;
  return WriteAppearance(std::string(), false) ? appearance_.get() : nullptr;
}

// The first call after a reset makes the form object and links it under AP; later ones replace
// only its data, so the link, the box and the matrix stay as they were.
bool DPKAnnot::WriteAppearance(const std::string& content, bool multiply) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c) return false;
  pdf_document* d = doc();
  const char* data = content.data();
  size_t size = content.size();
  int* apNum = &apNum_;
  // Drawn in page space: the form's box is there too, and its matrix takes it back to user
  // space, where it lands on the annotation's rectangle unscaled.
  const fz_matrix fromUser = list_->fromUser_, toUser = list_->toUser_;
  const bool turned = !fz_is_identity(fromUser);
  // Declared outside Try so that it can be dropped after success and failure alike.
  fz_buffer* buf = nullptr;
  int ok = Try(c, [&] {
    buf = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(data), size);
    if (*apNum > 0) {
      pdf_obj* ref = pdf_new_indirect(c, d, *apNum, 0);
      pdf_update_stream(c, d, ref, buf, 0);
      pdf_obj* res = pdf_dict_get(c, ref, PDF_NAME(Resources));
      // The graphics states are added once, when multiply is first asked for. Both names are
      // defined together, so that content may switch back with /Normal.
      if (multiply && !pdf_dict_get(c, res, PDF_NAME(ExtGState))) {
        pdf_obj* gs = pdf_dict_put_dict(c, res, PDF_NAME(ExtGState), 2);
        pdf_dict_put_dict(c, gs, PDF_NAME(Multiply), 2);
        pdf_dict_put(c, pdf_dict_get(c, gs, PDF_NAME(Multiply)), PDF_NAME(BM),
                     PDF_NAME(Multiply));
        pdf_obj* normal = pdf_dict_put_dict(c, gs, PDF_NAME(Normal), 2);
        pdf_dict_put(c, normal, PDF_NAME(BM), PDF_NAME(Normal));
      }
      pdf_drop_obj(c, ref);
      return;
    }
    pdf_obj* form = pdf_new_dict(c, d, 5);
    pdf_obj* ref = nullptr;
    // A try of its own, because `form` and `ref` are plain MuPDF references that no destructor
    // frees. The always part drops them, and the rethrow passes the error on to Try.
    fz_try(c) {
      pdf_dict_put(c, form, PDF_NAME(Type), PDF_NAME(XObject));
      pdf_dict_put(c, form, PDF_NAME(Subtype), PDF_NAME(Form));
      pdf_obj* rect = pdf_dict_get(c, entry_, PDF_NAME(Rect));
      // With x' = y and y' = 600 - x, the Rect [10 20 30 50] gives the BBox [20 570 50 590]. The
      // inverse matrix below carries that back to [10 20 30 50], so a viewer fitting the form to
      // Rect finds nothing to scale.
      pdf_dict_put_rect(c, form, PDF_NAME(BBox),
                        fz_transform_rect(pdf_to_rect(c, rect), fromUser));
      if (turned) pdf_dict_put_matrix(c, form, PDF_NAME(Matrix), toUser);
      pdf_dict_put_dict(c, form, PDF_NAME(Resources), 2);
      ref = pdf_add_stream(c, d, buf, form, 0);
      *apNum = pdf_to_num(c, ref);
      // Puts a new AP dictionary in place of the old one, so rollover and pressed appearances from
      // before go as well and cannot show outdated drawing.
      pdf_obj* ap = pdf_dict_put_dict(c, entry_, PDF_NAME(AP), 1);
      pdf_dict_put(c, ap, PDF_NAME(N), ref);
    }
    fz_always(c) {
      pdf_drop_obj(c, ref);
      pdf_drop_obj(c, form);
    }
    fz_catch(c) { fz_rethrow(c); }
  });
  fz_drop_buffer(c, buf);
  return ok != 0;
}

// Also destroys the stream object returned by CreateAppearanceStream; a pointer to it is dead
// after this call.
long DPKAnnot::RemoveAppearanceStream() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  appearance_.reset();
  apNum_ = 0;
  return c && Try(c, [&] { pdf_dict_del(c, entry_, PDF_NAME(AP)); }) ? DPKR_OK : DPKR_FAILED;
}

// A null `other` removes the link. Only this side is written: a markup and its popup point at each
// other only after both SetPopup and SetParent. Callers hold the lock.
long DPKAnnot::SetLink(pdf_obj* key, IDPKAnnotation* other) {
  fz_context* c = ctx();
  if (!c) return DPKR_FAILED;
  pdf_obj* target = nullptr;
  if (other) {
    // The cast refuses an annotation of another implementation, which has no MuPDF object to point
    // at.
    auto* o = dynamic_cast<DPKAnnot*>(other);
    if (!o || !pdf_is_indirect(c, o->entry())) return DPKR_FAILED;  // links need a reference
    target = o->entry();
  }
  return Try(c, [&] {
           if (target)
             pdf_dict_put(c, entry_, key, target);
           else
             pdf_dict_del(c, entry_, key);
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

long DPKAnnot::SetPopup(IDPKAnnotation* popup) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (!IsMarkup(type_) || (popup && popup->GetType() != DPK_ANNOT_POPUP)) return DPKR_FAILED;
  return SetLink(PDF_NAME(Popup), popup);
}

long DPKAnnot::SetParent(IDPKAnnotation* parent) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (type_ != DPK_ANNOT_POPUP) return DPKR_FAILED;
  return SetLink(PDF_NAME(Parent), parent);
}

long DPKAnnot::SetOpen(bool open) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  // Only notes and popups have an open state in PDF.
  if (!c || (type_ != DPK_ANNOT_POPUP && type_ != DPK_ANNOT_TEXT)) return DPKR_FAILED;
  return Try(c, [&] { pdf_dict_put_bool(c, entry_, PDF_NAME(Open), open); }) ? DPKR_OK
                                                                             : DPKR_FAILED;
}

long DPKAnnot::SetQuadArray(const std::vector<double>& quads) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || !IsTextMarkup(type_) || quads.empty() || quads.size() % 8) return DPKR_FAILED;
  for (double x : quads)
    if (!std::isfinite(x)) return DPKR_FAILED;
  pdf_document* d = doc();
  // Turned in a copy, since the caller's quads are in page space and must stay as they are.
  std::vector<double> user = quads;
  TurnPoints(&user, list_->toUser_);
  const std::vector<double>* values = &user;
  return Try(c, [&] {
           pdf_obj* a = pdf_new_array(c, d, static_cast<int>(values->size()));
           pdf_dict_put_drop(c, entry_, PDF_NAME(QuadPoints), a);
           for (double x : *values) pdf_array_push_real(c, a, x);
         })
             ? DPKR_OK
             : DPKR_FAILED;
}

long DPKAnnot::InkAdd(const std::vector<__DK_POS_D>& points) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  // A negative index stands for "append", so both ways of adding a stroke share the checks and the
  // turn.
  return InkReplaceAt(-1, points);
}

long DPKAnnot::InkReplaceAt(int index, const std::vector<__DK_POS_D>& points) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || type_ != DPK_ANNOT_INK || points.empty()) return DPKR_FAILED;
  for (const __DK_POS_D& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return DPKR_FAILED;
  pdf_document* d = doc();
  std::vector<double> user;
  user.reserve(points.size() * 2);
  for (const __DK_POS_D& p : points) user.insert(user.end(), {p.x, p.y});
  TurnPoints(&user, list_->toUser_);
  const std::vector<double>* values = &user;
  // Needed beside Try's own result: an index past the end leaves the lambda by a plain return,
  // which Try reports as success.
  int done = 0;
  Try(c, [&] {
    pdf_obj* ink = pdf_dict_get(c, entry_, PDF_NAME(InkList));
    if (!pdf_is_array(c, ink)) ink = pdf_dict_put_array(c, entry_, PDF_NAME(InkList), 1);
    int n = pdf_array_len(c, ink);
    if (index >= n) return;
    pdf_obj* stroke = pdf_new_array(c, d, static_cast<int>(values->size()));
    if (index < 0)
      pdf_array_push_drop(c, ink, stroke);
    else
      pdf_array_put_drop(c, ink, index, stroke);
    for (double x : *values) pdf_array_push_real(c, stroke, x);
    done = 1;
  });
  return done ? DPKR_OK : DPKR_FAILED;
}

long DPKAnnot::InkRemoveAt(int index) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  fz_context* c = ctx();
  if (!c || type_ != DPK_ANNOT_INK || index < 0) return DPKR_FAILED;
  int done = 0;
  Try(c, [&] {
    pdf_obj* ink = pdf_dict_get(c, entry_, PDF_NAME(InkList));
    if (index < pdf_array_len(c, ink)) {
      // Later strokes move down by one, so a caller removing several should go from the highest
      // index to the lowest.
      pdf_array_delete(c, ink, index);
      done = 1;
    }
  });
  return done ? DPKR_OK : DPKR_FAILED;
}

// The result is borrowed from the page dictionary. Null stands for no array, or for an array that
// could not be made.
pdf_obj* DPKAnnotListImpl::Annots(fz_context* ctx, bool create) {
  pdf_obj* annots = nullptr;
  pdf_obj* page = page_->obj;
  Try(ctx, [&] {
    annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
    if (!pdf_is_array(ctx, annots)) {
      // Cleared before the creation is tried, so that an error there returns null and not the
      // entry of the wrong type.
      annots = nullptr;
      if (create) annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 4);
    }
  });
  return annots;
}

// Finds the wrapper of a dictionary or makes it, with a reference of its own, so the caller's
// reference is neither used up nor needed later.
DPKAnnot* DPKAnnotListImpl::Wrap(pdf_obj* entry) {
  fz_context* ctx = DPKThreadContext();
  if (!ctx || !entry) return nullptr;
  int type = DPK_ANNOT_OTHER;
  long key = 0;
  Try(ctx, [&] {
    key = pdf_is_indirect(ctx, entry) ? pdf_to_num(ctx, entry) : 0;
    type = TypeOf(ctx, entry);
  });
  if (key > 0) {
    auto it = byKey_.find(key);
    if (it != byKey_.end()) return it->second.get();
    auto made = std::make_unique<DPKAnnot>(this, pdf_keep_obj(ctx, entry), type);
    return (byKey_[key] = std::move(made)).get();
  }
  auto it = direct_.find(entry);
  if (it != direct_.end()) return it->second.get();
  auto made = std::make_unique<DPKAnnot>(this, pdf_keep_obj(ctx, entry), type);
  return (direct_[entry] = std::move(made)).get();
}

bool DPKAnnotListImpl::Refresh(bool create) {
  // Emptied first, so that a failure leaves an empty list and not the positions of an earlier
  // state.
  order_.clear();
  fz_context* ctx = DPKThreadContext();
  if (!ctx) return false;
  pdf_obj* annots = Annots(ctx, create);
  if (!annots) return false;
  // The entries are only collected under Try and wrapped afterwards, because Wrap allocates C++
  // objects. The plain pointers hold in between because the array still owns them and the caller
  // has the lock.
  std::vector<pdf_obj*> entries;
  Try(ctx, [&] {
    int n = std::min(pdf_array_len(ctx, annots), kMaxAnnots);
    for (int i = 0; i < n; ++i) entries.push_back(pdf_array_get(ctx, annots, i));
  });
  for (pdf_obj* e : entries) {
    DPKAnnot* a = Wrap(e);
    if (a) order_.push_back(a);
  }
  return true;
}

// Makes an annotation with only its type, subtype and page set; the rectangle and the rest are up
// to the caller. It becomes an indirect object, so it has a key and can be the target of SetPopup
// or SetParent.
IDPKAnnotation* DPKAnnotListImpl::Add(int type) {
  std::lock_guard<std::recursive_mutex> hold(*lock_);
  fz_context* ctx = DPKThreadContext();
  const char* subtype = SubtypeName(type);
  if (!ctx || !subtype) return nullptr;
  pdf_obj* annots = Annots(ctx, true);
  if (!annots) return nullptr;
  pdf_document* d = doc_;
  pdf_obj* page = page_->obj;
  pdf_obj* ref = nullptr;
  int ok = Try(ctx, [&] {
    ref = pdf_add_new_dict(ctx, d, 8);
    pdf_dict_put(ctx, ref, PDF_NAME(Type), PDF_NAME(Annot));
    pdf_dict_put_name(ctx, ref, PDF_NAME(Subtype), subtype);
    if (pdf_is_indirect(ctx, page)) pdf_dict_put(ctx, ref, PDF_NAME(P), page);
    // Comes last, so an error in an earlier step leaves the page's array without a half-made
    // annotation.
    pdf_array_push(ctx, annots, ref);
  });
  if (!ok) {
    if (ref) pdf_drop_obj(ctx, ref);
    return nullptr;
  }
  DPKAnnot* made = Wrap(ref);
  // Wrap has taken its own reference and the array holds another, so the one from the creation can
  // go.
  pdf_drop_obj(ctx, ref);
  Refresh(false);
  return made;
}

// Takes the entry out of /Annots and nothing more: a linked popup stays listed until it is removed
// itself. Returns 1 on success and -1 otherwise.
long DPKAnnotListImpl::RemoveAt(int index) {
  std::lock_guard<std::recursive_mutex> hold(*lock_);
  fz_context* ctx = DPKThreadContext();
  if (!ctx || index < 0 || static_cast<size_t>(index) >= order_.size()) return -1L;
  pdf_obj* annots = Annots(ctx, false);
  if (!annots) return -1;
  // The list may be stale against the array; the entry itself is what is removed.
  pdf_obj* entry = order_[index]->entry();
  int done = 0;
  Try(ctx, [&] {
    int n = std::min(pdf_array_len(ctx, annots), kMaxAnnots);
    for (int i = 0; i < n; ++i) {
      pdf_obj* e = pdf_array_get(ctx, annots, i);
      // Two references to the same object may be different pointers in memory, so the object
      // numbers are compared as well; a direct dictionary can match only by its address.
      if (e == entry || (pdf_is_indirect(ctx, e) && pdf_is_indirect(ctx, entry) &&
                         pdf_to_num(ctx, e) == pdf_to_num(ctx, entry))) {
        pdf_array_delete(ctx, annots, i);
        done = 1;
        // Stops at the first match; the deletion has shifted the entries, and `n` no longer fits.
        break;
      }
    }
  });
  Refresh(false);
  return done ? 1L : -1L;
}

}  // namespace

// The list is made at the first call and reused later, when the document, page and matrix
// arguments are not looked at; a slot must therefore belong to one page. The slot keeps the list
// even when null is returned, so wrappers given out before stay valid.
IDPKAnnotList* DPKLoadAnnotList(std::unique_ptr<IDPKAnnotList>* slot, std::recursive_mutex* lock,
                                pdf_document* doc, pdf_page* page, const float fromUser[6],
                                bool create) {
  std::lock_guard<std::recursive_mutex> hold(*lock);
  if (!*slot) *slot = std::make_unique<DPKAnnotListImpl>(lock, doc, page, fromUser);
  auto* list = static_cast<DPKAnnotListImpl*>(slot->get());
  return list->Refresh(create) ? list : nullptr;
}

// Draws the page's contents, then the annotations of types the kit does not handle, then the form
// fields, which MuPDF lists separately. An abort ends the drawing early and still returns 1, so
// the caller has to look at its cookie to tell a full page from a partial one.
int DPKRunPageWithoutKitAnnots(fz_context* ctx, pdf_page* page, fz_device* dev,
                               const float m[6], void* abortable) {
  fz_cookie* cookie = static_cast<fz_cookie*>(abortable);
  fz_matrix ctm = fz_make_matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  return Try(ctx, [&] {
    pdf_run_page_contents(ctx, page, dev, ctm, cookie);
    for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
      if (cookie && cookie->abort) return;
      int type = TypeOf(ctx, pdf_annot_obj(ctx, a));
      if (type == DPK_ANNOT_OTHER) pdf_run_annot(ctx, a, dev, ctm, cookie);
    }
    for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
      if (cookie && cookie->abort) return;
      pdf_run_annot(ctx, w, dev, ctm, cookie);
    }
  });
}

namespace {

// Copies the bytes and carries over the permission bits, as far as the process's umask lets them
// through, because the copy later takes the book's place. On failure a partial target may remain;
// the caller deletes it.
bool CopyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  mode_t mode = fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0644;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) {
    close(in);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // A write may take less than was asked: if 40960 of 65536 bytes go out, the next round sends
    // the remaining 24576 from there.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  // Some file systems report a failed write only at close, so this result counts too.
  if (close(out) != 0) ok = false;
  return ok;
}

// Forces what the system has buffered for a path out to the disk. Opening for reading is enough,
// and it is what lets this work on a folder as well.
bool Flush(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Appends the changes to a copy and then puts the copy in the book's place. Until the rename the
// book itself is not touched, so a failure at any step before it leaves the old file whole.
long DPKSaveIncremental(fz_context* ctx, pdf_document* doc, const std::string& book) {
  if (!ctx || !doc || book.empty()) return DPKR_FAILED;
  int changed = 0, incremental = 0;
  Try(ctx, [&] {
    changed = pdf_has_unsaved_changes(ctx, doc);
    incremental = pdf_can_be_saved_incrementally(ctx, doc);
  });
  if (!changed) return DPKR_OK;
  if (!incremental) return DPKR_FAILED;  // a repaired file: appending would not make sense
  // Placed beside the book, hence on the same file system, where rename replaces the old file in
  // one step.
  std::string copy = book + ".qxsave";
  if (!CopyFile(book, copy)) {
    unlink(copy.c_str());
    return DPKR_FAILED;
  }
  const char* path = copy.c_str();
  int saved = Try(ctx, [&] {
    pdf_write_options opts = pdf_default_write_options;
    // MuPDF then appends only the changed objects to the target, which is why the copy must
    // already hold the original bytes.
    opts.do_incremental = 1;
    pdf_save_document(ctx, doc, path, &opts);
  });
  // The order matters: the data must be on the disk before the name points at it, or a power loss
  // could leave the book's name on an incomplete file.
  if (!saved || !Flush(copy) || rename(copy.c_str(), book.c_str()) != 0) {
    unlink(copy.c_str());
    return DPKR_FAILED;
  }
  // The rename is an entry in the folder, so the folder is flushed too. "/books/a.pdf" gives
  // "/books/"; a bare "a.pdf" has no slash, npos + 1 is 0, and the empty result becomes ".". The
  // outcome is not checked, since the new file is already in place.
  std::string folder = book.substr(0, book.find_last_of('/') + 1);
  Flush(folder.empty() ? std::string(".") : folder);
  return DPKR_OK;
}
