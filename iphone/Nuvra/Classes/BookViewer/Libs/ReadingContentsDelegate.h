// ReadingContentsDelegate: how the contents screens (catalogue, bookmarks, annotations) reach
// the open book: only through the reading screen, which answers none or does nothing while it
// holds no book.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"

class ReadingContentsDelegate {
 public:
  virtual ~ReadingContentsDelegate() = default;
  /// The outline entries, or null.
  virtual const QXKArray* getOutline() = 0;
  virtual void generateOutline() = 0;
  virtual void deleteOutline() = 0;
  virtual std::string getCurrentCatalogTitle() = 0;
  virtual std::vector<QXKDocAnnotation::Bookmark> getBookMarks() = 0;
  virtual void deleteBookMark(int index) = 0;
  virtual void editingBookMarkOldTitle(const std::string& title, int index) = 0;
  virtual void didSelectPage(const QXKDictionary& position) = 0;
  virtual void dismissReadingContents() = 0;
};
