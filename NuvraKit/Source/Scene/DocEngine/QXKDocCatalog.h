// QXKDocCatalog: an engine's outline. A format's catalogue fills the outline nodes ("title",
// "page", "hasChild", "children") and the title in force on each page, reporting progress and
// watching the stop flag; the base keeps them and answers titles by page or percentage.
#pragma once
#include <atomic>
#include <map>
#include <string>

#include "NuvraKit/Source/Model/QXKDictionary.h"

class QXKDocCatalogDelegate {
 public:
  virtual ~QXKDocCatalogDelegate() = default;
  virtual void generatingProcess(float) {}
  virtual void completedCatalog() {}
};

class QXKDocCatalog {
 public:
  virtual ~QXKDocCatalog() = default;

  /// Builds the outline (formats override and then call the base), ends the build and
  /// answers the outline nodes. Runs on the outline thread.
  virtual const QXKArray& getOutline() {
    generateCatalogEnd();
    return arrayOfCatalog_;
  }
  /// The title stored for the page at that share of the document, or "". Formats whose pages
  /// are not evenly shared (EPUB chapters) answer by their own map.
  virtual std::string getCatalogTextByPercent(float p) const;
  virtual std::string getCatalogTextByNumber(int page) const;
  void generateCatalogBegin() { shouldStopOutline_ = false; }
  void generateCatalogEnd() { shouldStopOutline_ = true; }
  virtual bool didGeneratingCatalog() { return false; }

  QXKArray& arrayOfCatalog() { return arrayOfCatalog_; }
  std::map<int, std::string>& titlesDictionary() { return titles_; }
  bool shouldStopOutline() const { return shouldStopOutline_; }
  void setShouldStopOutline(bool stop) { shouldStopOutline_ = stop; }
  int nTotalPageNumber() const { return nTotalPageNumber_; }
  void setNTotalPageNumber(int n) { nTotalPageNumber_ = n; }
  QXKDocCatalogDelegate* delegate() const { return delegate_; }
  void setDelegate(QXKDocCatalogDelegate* d) { delegate_ = d; }

 private:
  QXKArray arrayOfCatalog_;
  std::map<int, std::string> titles_;
  int nTotalPageNumber_ = 0;
  std::atomic<bool> shouldStopOutline_{false};  // set by the main thread, read by the builder
  QXKDocCatalogDelegate* delegate_ = nullptr;   // the engine
};
