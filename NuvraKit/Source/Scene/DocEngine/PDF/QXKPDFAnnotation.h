// QXKPDFAnnotation: a PDF book's annotation holder. Notes, highlights, underlines,
// strike-throughs and freehand strokes live in the PDF file itself as standard annotations
// (Text with a Popup, Highlight, Underline, StrikeOut, Ink) written through the PDF engine and
// appended to the book by an incremental save; bookmarks stay with the base holder.
//
// Each annotation read from or written to the file carries two addresses: `nIndex`, its place
// in the page's list when it was read, and `nID`, the annotation's object number in the file.
// Edits and deletions find the annotation by the object number, so a deletion that shifts
// the places of the later ones never makes the next edit hit another annotation. For an
// encrypted book every operation does nothing and the file is never written. Main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"
#include "platform/pdf/dpkannot.h"
#include "platform/ui/geometry.h"

/// A freehand stroke read from a PDF: `arrayPoints` is its first ink list (the one the kit
/// draws and rewrites); the further lists another program wrote are kept here and written
/// back unchanged.
class QXKPDFPencilObject : public QXKAnnPencilObject {
 public:
  std::unique_ptr<QXKAnnotationObject> clone() const override {
    return std::make_unique<QXKPDFPencilObject>(*this);
  }
  std::vector<std::vector<qx::ui::Point>> otherStrokes;
};

class QXKPDFAnnotation : public QXKDocAnnotation {
 public:
  /// Coordinates taken from one page at most: a small file can name one large array from
  /// many annotations or ink lists, and reading stops once this many numbers were taken.
  static constexpr size_t kMaxPageValues = 1 << 20;

  /// `doc` is borrowed and must outlive the holder.
  explicit QXKPDFAnnotation(IDPKDoc* doc);

  bool addAnnot(QXKAnnotationObject* object) override;
  void updateAnnObject(QXKAnnotationObject* object) override;
  bool deleteAnnot(QXKAnnotationObject* object) override;
  /// Appends the changes to the book when something changed.
  void saveAnnotation() override;
  /// The page's annotations with view positions for `view`, a view of the page area `page`
  /// (page space); null when the page has none of the kinds the kit shows.
  std::unique_ptr<QXKAnnotationObjects> getAnnObjectsfromPage(int pageNumber,
                                                              const qx::ui::Rect& view,
                                                              const qx::ui::Rect& page);
  /// As above with the page's crop box as both areas.
  std::unique_ptr<QXKAnnotationObjects> getAnnObjectsfromPageNumber(int pageNumber) override;
  std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject* object) override;
  /// Leaves the kinds the kit draws out of the engine's renders; no annotation changes.
  void hiddenAnnot(QXKAnnotationObject* object) override;

  /// The date text written into annotations for now: "D:yyyyMMddHHmmss" in local time and
  /// the local zone's offset, "+08'00'".
  static std::string getCurrentTime();
  /// A PDF date as "yyyy-MM-dd HH:mm:ss" (its first 16 characters), or "" when shorter.
  static std::string readDate(const std::string& pdfDate);
  /// The line style a dash array gives (0: none, the style stays unset).
  static int styleFromDashes(int count, const std::vector<double>& dashes);
  static std::vector<double> dashesForStyle(int style);

 private:
  bool addAnnotation(QXKAnnotationObject* object);
  bool addNote(QXKAnnNoteObject* note);
  bool addMarked(QXKAnnotationObject* object, int engineType);
  void addBaseAnnotInfo(IDPKAnnotation* annot);
  bool editAnnot(QXKAnnotationObject* object);
  bool editMarked(QXKAnnTextBlockObject* object, IDPKAnnotation* annot);
  bool editPencil(QXKAnnPencilObject* object, IDPKAnnotation* annot);
  bool editNote(QXKAnnNoteObject* note, IDPKAnnotation* annot);
  bool deleteAnnotation(QXKAnnotationObject* object);
  /// The annotation the object names on its page: by object number, else (an annotation
  /// written inside the page's array has none) by place when the kind matches.
  IDPKAnnotation* findAnnot(IDPKAnnotList* list, const QXKAnnotationObject* object);
  /// Null for kinds the kit does not show, or when the page's budget of numbers is spent.
  std::unique_ptr<QXKAnnotationObject> readAnnot(IDPKAnnotation* annot, int page, int index,
                                                 const qx::ui::Rect& R, double k,
                                                 size_t* budget);

  IDPKDoc* pdfDoc_;
  bool encrypted_;
};
