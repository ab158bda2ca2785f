// QXKEPubCatalog: an EPUB book's outline as the kit's catalogue: nested nodes ("title",
// "hasChild", "chapter", "page", "tag", "children") and each chapter's title, the last outline
// entry in outline order that points into it. Built once on the outline thread; the stop flag
// ends the top level. Titles are read from other threads while the build runs.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocCatalog.h"

class IEPKBook;
class IEPKOutlineElem;

class QXKEPubCatalog : public QXKDocCatalog {
 public:
  /// `book` is borrowed from the engine; `percentDic` is the pages' chapter → cumulative share
  /// map, kept as it is.
  QXKEPubCatalog(IEPKBook* book, int chapterCount, std::map<int, float> percentDic);

  /// Builds the nodes at the first call that finds an outline and answers them; later calls
  /// answer them unchanged. Empty without a book, an outline or entries (a later call tries
  /// again).
  const QXKArray& getOutline() override;
  /// The node of one entry with its children, made recursively; the entry's destination also
  /// gives its chapter its title. None for no entry.
  std::optional<QXKDictionary> getOutlineFromNode(IEPKOutlineElem* entry);

  /// The first chapter whose share range [before, after] holds `percent`, summing the chapters'
  /// shares in order; the last chapter past the end, 1 without a book.
  int getChapterOfPercent(float percent) const;
  /// The chapter's title, or "" (also while the outline thread has not reached it).
  std::string getCatalogTextByChapterIndex(int chapter) const;
  /// The title of the chapter at that share of the book, or "".
  std::string getCatalogTextByPercent(float percent) const override;

  const std::map<int, float>& percentDic() const { return percentDic_; }
  void setPercentDic(std::map<int, float> dic) { percentDic_ = std::move(dic); }

 private:
  void setTitle(int chapter, const std::string& title);

  IEPKBook* book_;  // borrowed
  std::map<int, float> percentDic_;
  // Guards the titles, written by the outline thread and read by positions and searches.
  mutable std::mutex titlesLock_;
};
