// QXFavorites: the user's favourite courses, coursewares and news items, kept on the device
// only: ids in "favorites" (in the order added) joined with their records in "courseAll".
#pragma once
#include "libs/business_model/content/qxcontenthandler.h"

/// Process-wide, main thread. Loaded after each sign-in (LoadFromDB).
class QXFavorites : public QXContenthandler {
 public:
  static constexpr const char* kTable = "favorites";

  /// Created on first use with the table "favorites"; never deleted by callers.
  static QXFavorites* GetInstance();
  ~QXFavorites() override;

  /// Replaces the list with the stored favourites of the signed-in user, in the order added.
  /// False, with the listener not called, when the user database cannot be opened; otherwise
  /// the listener receives 0 (read) or -1 (the read failed) and that is the answer.
  bool LoadFromDB();

  /// Deletes every record of the lists; unlike the other lists the table keeps its rows.
  void DoClear() override;

  using QXContenthandler::DoCreate;

 private:
  QXFavorites();
};
