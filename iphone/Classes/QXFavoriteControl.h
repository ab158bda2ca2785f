// QXFavoriteControl: the favourites screen, a list of what the user marked on this device.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"

class QXFavoriteView;

class QXFavoriteControl : public QXViewController, public QXNavgateItemDelegate {
 public:
  const char* className() const override { return "QXFavoriteControl"; }
  /// Reads the favourites once.
  void viewDidLoad() override;
  /// Redraws the list: favourites changed elsewhere show when the screen comes back.
  void viewWillAppear(bool animated) override;
  QXContenthandler* GetContenthandler() override;

  std::shared_ptr<QXFavoriteView> favoriteview;
};
