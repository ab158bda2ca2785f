// QXTrainBaseItem: the training class as the training screens hand it to one another.
// Partial: the fields its openers fill.
#pragma once
#include <string>

struct QXTrainBaseItem {
  std::string sID, title, organizer, business, address, category, state, audit, roomJid,
      roomid, roompwd;
};
