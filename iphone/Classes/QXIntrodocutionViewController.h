// QXIntrodocutionViewController: the introduction of an exam, a practice set or a survey.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include <map>
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXIntrodocutionViewController : public QXViewController {
 public:
  const char* className() const override { return "QXIntrodocutionViewController"; }
  void viewDidLoad() override;
  void setItemDic(const std::map<std::string, std::string>& dic) { itemDic = dic; }
  /// The list handler holding the record (borrowed) and its row.
  void setHanlder(void* handler, int row) { m_pHandler = handler; nRow = row; }
  void setNRow(int row) { nRow = row; }
  std::map<std::string, std::string> itemDic;
  void* m_pHandler = nullptr;
  int nRow = 0;
};
