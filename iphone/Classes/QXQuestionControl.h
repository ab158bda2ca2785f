// QXQuestionControl: the ask-a-question screen as the expert pickers see it: it takes the
// chosen colleague. The screen's own content comes with the Q&A screens.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXQuestionControl : public QXViewController {
 public:
  const char* className() const override { return "QXQuestionControl"; }
  /// Adds the colleague as an expert of the question being written.
  virtual void getExpertsName(const std::string& name, const std::string& id) {
    (void)name;
    (void)id;
  }
};
