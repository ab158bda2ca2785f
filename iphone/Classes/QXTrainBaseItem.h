// QXTrainBaseItem: the training class as its openers hand it to the class detail screen: the
// title, the id, four display lines already formatted, the list flag, the application's state
// code and the group room. The room password is kept in memory only.
#pragma once
#include <string>

struct QXTrainBaseItem {
  std::string title;
  std::string sID;
  std::string organizer, address, business, category;  // display lines
  std::string state;  // "train_noapply", "train_apply" or "train_over"
  std::string audit;  // "1" to "6"
  std::string roomid, roomJid, roompwd;
};
