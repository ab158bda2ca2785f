// QXSurveyList: survey records from the learning server (all open to the user, a training
// class's, or one by id); a plain list handler without cache.
#pragma once
#include <cstdint>

#include "libs/business_model/qxhandler.h"

class TiXmlElement;

/// Texts are NUL-terminated UTF-8, cut at whole characters; copied whole.
struct TSurveyListItem {
  char id[100];
  char title[100];
  int32_t invitecount;
  int32_t completecount;
  char desc[600];
  char expiredate[100];
};

/// Zeroes the record, then fills it from e's attributes (absent ones stay empty or 0).
void QXReadSurveyItem(const TiXmlElement* e, TSurveyListItem& item);

/// Main thread. Names no table and never pages: the list holds the last reply's records.
/// Results reach the listener as the handler template's codes (offline: 8).
class QXSurveyList : public QXHandler<TSurveyListItem> {
 public:
  explicit QXSurveyList(IMUpdateDataListener* listener = nullptr);

  /// Command 300. False while a request runs.
  bool GetList();
  /// Command 2127 for a training class; false, sending nothing, for an empty id.
  bool GetTrainSurveyList(const char* id);
  /// Command 301; false, sending nothing, for an empty id.
  bool GetSurveyById(const char* id);

 protected:
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TSurveyListItem& item) override;
};
