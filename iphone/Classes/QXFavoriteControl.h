// QXFavoriteControl: the favourites list.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXFavoriteControl : public QXViewController {
 public:
  const char* className() const override { return "QXFavoriteControl"; }
  void viewDidLoad() override;
};
