// Annotation kinds by code, and the collection's deep copy.
#include "NuvraKit/Source/Model/QXKAnnotationObject.h"

// The number must match a kind exactly: 2 gives null, as does the base class's default 0.
std::unique_ptr<QXKAnnotationObject> QXKCreateAnnotationObject(int nType) {
  switch (nType) {
    case QXKAnnNote: return std::make_unique<QXKAnnNoteObject>();
    case QXKAnnBookmark: return std::make_unique<QXKAnnBookmarkObject>();
    case QXKAnnHighlight: return std::make_unique<QXKAnnHighlightObject>();
    case QXKAnnUnderline: return std::make_unique<QXKAnnUnderlineObject>();
    case QXKAnnCrossline: return std::make_unique<QXKAnnCrosslineObject>();
    case QXKAnnPencil: return std::make_unique<QXKAnnPencilObject>();
    default: return nullptr;
  }
}

QXKAnnotationObjects& QXKAnnotationObjects::operator=(const QXKAnnotationObjects& o) {
  if (this == &o) return *this;
  List copy;
  copy.reserve(o.annObjects_.size());
  // clone() keeps each object's own class, and null entries stay null so positions match. The copy
  // is built aside, so an exception while cloning leaves the current list unchanged.
  for (const auto& a : o.annObjects_) copy.push_back(a ? a->clone() : nullptr);
  annObjects_ = std::move(copy);
  return *this;
}
