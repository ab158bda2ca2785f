// QXMyTrainListTableViewCell: one of the user's own classes as the training list's card
// (picture or title and description, state badge, time and place), read from its record.
#pragma once
#include <string>

#include "iphone/Classes/QXTrainListTableViewCell.h"

class TMyTrainItem;
struct TTrainItemList;

class QXMyTrainListTableViewCell : public QXTrainListTableViewCell {
 public:
  QXMyTrainListTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier)
      : QXTrainListTableViewCell(style, reuseIdentifier) {}
  const char* className() const override { return "QXMyTrainListTableViewCell"; }

  /// Fills and lays out the card (null: an empty record, a text card).
  void setcellinfo(const TMyTrainItem* item);
  /// 238 for a picture card; else the description measured at the screen width plus 124.
  static float GetCellHeight(const TMyTrainItem* item, int width);
  /// The card's fields of the record: its class time goes where a listed class has its date.
  static TTrainItemList CardFields(const TMyTrainItem& item);
};
