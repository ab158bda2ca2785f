// QXShakeListController: the shake result list.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXShake;

class QXShakeListController : public QXViewController {
 public:
  const char* className() const override { return "QXShakeListController"; }
  void viewDidLoad() override;
  QXShake* m_pShake = nullptr;  // the opener's results, borrowed
};
