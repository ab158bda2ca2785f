// IDKCBFileSave: the caller's progress and cancel callback of a save, called on the saving
// thread. count is the number of pages (or of documents, for a save as), number a page
// number from 1, index a document index from 0.
#pragma once

class IDKCBFileSave {
 public:
  virtual ~IDKCBFileSave() = default;
  virtual void DocumentStart(unsigned /*count*/, unsigned /*index*/) {}
  virtual void DocumentDone(unsigned /*count*/, unsigned /*index*/) {}
  virtual void PageStart(unsigned /*count*/, unsigned /*number*/) {}
  virtual void PageDone(unsigned /*count*/, unsigned /*number*/) {}
  virtual void BeforeContainerSave() {}
  virtual void AfterContainerSave() {}
  /// Non-zero stops the save (answered with 11) before anything is committed.
  virtual int IsCancelled() { return 0; }
};
