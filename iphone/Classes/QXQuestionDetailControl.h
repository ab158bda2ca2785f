// QXQuestionDetailControl: the question detail.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "libs/business_model/assessment/qxqalist.h"

#include "iphone/Classes/QXViewController.h"

class QXQuestionDetailControl : public QXViewController {
 public:
  const char* className() const override { return "QXQuestionDetailControl"; }
  void viewDidLoad() override;
  /// Copies the record.
  void SetQuestionItem(const TQAItem* item) { if (item) question = *item; }
  TQAItem question;
  void* m_pQalist = nullptr;  // the Q&A list handler, borrowed; may be none
};
