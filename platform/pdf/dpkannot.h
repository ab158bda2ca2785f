// The PDF engine's annotations: a page's annotation list, the annotations with their readers
// and editors, and appearance streams. Each annotation is a dictionary of the page's /Annots
// array; the list is read again from that array whenever it is asked for, so positions are
// only good until the next change. The object number (GetKey) is what stays: callers that
// edit or delete later find the annotation again by it.
//
// Threads: every call takes the document's lock. Pointers from a list stay valid while the
// page is held (GetPage ... ReleasePage).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pdf/dpkdoc.h"

/// Annotation types as the engine numbers them; every other subtype is DPK_ANNOT_OTHER.
enum DPK_ANNOT_TYPE : int {
  DPK_ANNOT_OTHER = 0,
  DPK_ANNOT_TEXT = 1,
  DPK_ANNOT_POPUP = 2,
  DPK_ANNOT_HIGHLIGHT = 5,
  DPK_ANNOT_UNDERLINE = 6,
  DPK_ANNOT_STRIKEOUT = 8,
  DPK_ANNOT_INK = 11,
};

/// Interface ids of QueryInterface: which part of an annotation's readers and editors applies.
enum DPK_ANNOT_IID : int {
  DPK_IID_MARKUP = 11,             // GetPopup, GetAuthor, GetCreationDate
  DPK_IID_POPUP = 12,              // GetParent
  DPK_IID_TEXTMARKUP = 16,         // GetQuadArray
  DPK_IID_INK = 19,                // GetInkCount, GetInkByIndex
  DPK_IID_EDITOR = 28,             // the common setters and appearance
  DPK_IID_MARKUP_EDITOR = 30,      // SetPopup, SetAuthor, SetCreationDate
  DPK_IID_POPUP_EDITOR = 31,       // SetParent, SetOpen
  DPK_IID_TEXTMARKUP_EDITOR = 35,  // SetQuadArray
  DPK_IID_INK_EDITOR = 38,         // InkAdd, InkReplaceAt, InkRemoveAt
};

/// Annotation flags (/F).
enum : int {
  DPK_ANNOTFLAG_INVISIBLE = 1,
  DPK_ANNOTFLAG_HIDDEN = 2,
  DPK_ANNOTFLAG_PRINT = 4,
  DPK_ANNOTFLAG_NOZOOM = 8,
  DPK_ANNOTFLAG_NOROTATE = 16,
};

enum DPK_BLEND_MODE : int { DPK_BLEND_NORMAL = 0, DPK_BLEND_MULTIPLY = 1 };

/// A normal appearance being drawn, in page space. Every call writes the stream again, so
/// what has been drawn so far is always what the annotation shows.
class IDPKAppearanceStream {
 public:
  virtual ~IDPKAppearanceStream() = default;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  virtual void SetBlendMode(int mode) = 0;
  virtual void SetFillColor(double r, double g, double b) = 0;
  virtual void SetStrokeColor(double r, double g, double b) = 0;
  virtual void SetLineWidth(double width) = 0;
  virtual void SetLineDash(double phase, const std::vector<double>& dashes) = 0;
  virtual void MoveTo(__DK_POS_D p) = 0;
  virtual void AddLineTo(__DK_POS_D p) = 0;
  /// A polyline: a move to the first point and lines to the others.
  virtual void AddLines(const std::vector<__DK_POS_D>& points) = 0;
  virtual void ClosePath() = 0;
  virtual void FillPath(bool nonZero) = 0;
  virtual void StrokePath() = 0;
};

/// One annotation. Getters give 1 (or a count) when the value is there; setters give 1 when
/// written, 0 when refused (wrong kind, bad value) or when MuPDF failed.
class IDPKAnnotation {
 public:
  virtual ~IDPKAnnotation() = default;
  /// This annotation when it has the interface `iid`, else null.
  virtual IDPKAnnotation* QueryInterface(int iid) = 0;
  virtual int GetType() = 0;
  /// The object number, 0 for an annotation written directly inside /Annots (it has no key).
  virtual long GetKey() = 0;
  virtual int GetFlags() = 0;
  virtual long GetContents(std::wstring* text) = 0;
  virtual long GetBoundingBox(__DPK_BOX* box) = 0;
  virtual double GetBorderWidth() = 0;
  /// The count of dash values, or -1 when the annotation has no dash array.
  virtual int GetDashArray(std::vector<double>* dashes) = 0;
  virtual int GetColorArray(std::vector<double>* components) = 0;

  virtual IDPKAnnotation* GetPopup() = 0;
  virtual long GetAuthor(std::wstring* author) = 0;
  /// The date text as written, e.g. "D:20141225093000+08'00'".
  virtual long GetCreationDate(std::string* date) = 0;
  virtual IDPKAnnotation* GetParent() = 0;
  /// Eight values a quad: x1 y1 x2 y2 x3 y3 x4 y4; gives the count of quads.
  virtual int GetQuadArray(std::vector<double>* quads) = 0;
  virtual int GetInkCount() = 0;
  virtual long GetInkByIndex(int index, std::vector<__DK_POS_D>* points) = 0;

  virtual long SetFlags(int flags) = 0;
  virtual long SetContents(const std::wstring& text) = 0;
  virtual long SetBoundingBox(const __DPK_BOX& box) = 0;
  virtual long SetBorderWidth(double width) = 0;
  /// An empty list removes the dash array (solid).
  virtual long SetDashArray(const std::vector<double>& dashes) = 0;
  /// 0 (removes the colour), 1, 3 or 4 components from 0 to 1.
  virtual long SetColorArray(const std::vector<double>& components) = 0;
  virtual long SetModificationDate(const std::string& date) = 0;
  /// A new empty normal appearance over the bounding box, owned by the annotation.
  virtual IDPKAppearanceStream* CreateAppearanceStream() = 0;
  virtual long RemoveAppearanceStream() = 0;
  /// A popup of the same page, or null to remove the link.
  virtual long SetPopup(IDPKAnnotation* popup) = 0;
  virtual long SetAuthor(const std::wstring& author) = 0;
  virtual long SetCreationDate(const std::string& date) = 0;
  virtual long SetParent(IDPKAnnotation* parent) = 0;
  virtual long SetOpen(bool open) = 0;
  virtual long SetQuadArray(const std::vector<double>& quads) = 0;
  /// Appends an ink list.
  virtual long InkAdd(const std::vector<__DK_POS_D>& points) = 0;
  /// Replaces one ink list and leaves the others as they are.
  virtual long InkReplaceAt(int index, const std::vector<__DK_POS_D>& points) = 0;
  virtual long InkRemoveAt(int index) = 0;
};

/// A page's annotations in /Annots order.
class IDPKAnnotList {
 public:
  virtual ~IDPKAnnotList() = default;
  virtual int GetAnnotCount() = 0;
  virtual IDPKAnnotation* GetAnnotByIndex(int index) = 0;
  /// The position of the annotation with the object number, or -1.
  virtual int FindByKey(long key) = 0;
  /// A new annotation of type 1, 2, 5, 6, 8 or 11 at the end of the list, or null.
  virtual IDPKAnnotation* Add(int type) = 0;
  /// Takes the annotation out of /Annots (the object stays, unreferenced). -1 = failed.
  virtual long RemoveAt(int index) = 0;
};

// ---- for dpkdoc.cpp: the page and document sides ----

struct pdf_document;
struct pdf_page;
struct fz_device;

/// The list over the page's /Annots array, made in `slot` at the first call and read again at
/// each later one (its annotations stay the same objects); `create` makes the array when the
/// page has none, otherwise null then. The list borrows the lock, document and page;
/// `fromUser` (a b c d e f) takes the page's user space to its page space.
IDPKAnnotList* DPKLoadAnnotList(std::unique_ptr<IDPKAnnotList>* slot, std::recursive_mutex* lock,
                                pdf_document* doc, pdf_page* page, const float fromUser[6],
                                bool create);
/// Runs the page's contents and those annotations and widgets whose type is not one the kit
/// draws itself (text, popup, highlight, underline, strike-out, ink); flags are only read.
/// 1 = done, 0 when MuPDF failed. `cookie`, when not null, is MuPDF's fz_cookie (an anonymous
/// struct, so it cannot be named here): its abort flag stops the run.
int DPKRunPageWithoutKitAnnots(fz_context* ctx, pdf_page* page, fz_device* dev,
                               const float matrix[6], void* cookie = nullptr);
/// Appends the document's changes to `book` as an incremental update: the book is copied
/// beside itself, the update is appended to the copy, which is flushed and renamed over the
/// book, so a crash leaves either the old or the new file. 1 = saved (or nothing to save),
/// 0 = failed and the book untouched.
long DPKSaveIncremental(fz_context* ctx, pdf_document* doc, const std::string& book);
