// QXKKTVFFlow: the reflowed pages of a KTVF book with flow content. In this form it only
// stands for the strategy so that the engine can choose it: it lays nothing out, so its
// pages answer nothing and it converts no request.
#pragma once
#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"

class IXEKStructureDoc;

class QXKKTVFFlow : public QXKDocFlow {
 public:
  /// The structure is borrowed from the engine.
  QXKKTVFFlow(IXEKStructureDoc* structDoc, int totalPageNumber) : structDoc_(structDoc) {
    setNTotalNumber(totalPageNumber);
  }
  IXEKStructureDoc* structDoc() const { return structDoc_; }

 private:
  IXEKStructureDoc* structDoc_;
};
