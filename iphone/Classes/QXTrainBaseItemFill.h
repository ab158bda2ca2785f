// Filling the class detail screen's item from a training row: the newest-content and the
// recommendation replies name the same fields alike, so one template serves both rows.
#pragma once
#include <string>

#include "iphone/Classes/QXTrainBaseItem.h"
#include "platform/foundation/bundle.h"

/// `key`'s localized text with its first "%@" replaced by value.
inline std::string TrainDisplayLine(const char* key, const std::string& value) {
  std::string out = qx::LocalizedString(key);
  size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

/// The row's flag becomes the list state and its state the application's audit code.
template <class Row>
void FillTrainBaseItem(QXTrainBaseItem& it, const Row& r) {
  it.sID = r.id;
  it.title = r.title;
  it.organizer = TrainDisplayLine("train_organizer", r.organizer);
  it.business = TrainDisplayLine("train_business", r.business);
  it.address = TrainDisplayLine("train_address", r.address);
  it.category = TrainDisplayLine("train_category", r.category);
  it.state = r.flag;
  it.audit = r.state;
  it.roomJid = r.roomjid;
  it.roomid = r.roomid;
  it.roompwd = r.roompwd;
}
