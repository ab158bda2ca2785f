// The card is the training list's own; only the record it reads differs.
#include "iphone/Classes/QXMyTrainListTableViewCell.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxmytrainlist.h"
#include "libs/business_model/content/qxtrainlist.h"

// Shows one of the user's classes by copying its record into the listed class's item type and
// handing that copy to the base card. Drawing and measuring both start from the same copied
// fields.
TTrainItemList QXMyTrainListTableViewCell::CardFields(const TMyTrainItem& item) {
  TTrainItemList out;
  out.id = item.id;
  out.title = item.title;
  out.image = item.image;
  out.traindate = item.traintime;
  out.address = item.address;
  out.organizer = item.organizer;
  out.state = item.state;
  out.object = item.object;
  out.business = item.business;
  out.category = item.category;
  return out;
}

void QXMyTrainListTableViewCell::setcellinfo(const TMyTrainItem* item) {
  const TMyTrainItem empty;
  // The base gets a pointer to a local that is gone when this call returns, so it must not keep
  // it.
  const TTrainItemList card = CardFields(item ? *item : empty);
  QXTrainListTableViewCell::setcellinfo(&card);
}

// The caller's width is ignored: asked for 200 on a 320-point screen, it still measures at 320.
float QXMyTrainListTableViewCell::GetCellHeight(const TMyTrainItem* item, int) {
  const TMyTrainItem empty;
  const TTrainItemList card = CardFields(item ? *item : empty);
  return QXTrainListTableViewCell::GetCellHeight(&card, static_cast<int>(tool::screenWidth()));
}
