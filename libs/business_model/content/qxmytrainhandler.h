// One of the user's training classes in detail: its particulars and activity rows (command
// 2121). Nothing is cached.
#pragma once
#include <string>

#include "libs/business_model/qxhandler.h"

class TiXmlElement;

/// The particulars of the class; every field is text, kept until a reply names it anew.
struct MyTrainContentItem {
  std::string id, organizer, address, business, category, traintime, applydate, object, purpose, state,
      absenteeismrecord, missexamrecord, evaluateid, remarks, roomjid, roomid, roompwd, tablist, flag, title,
      image;
};

/// One activity: a course of the class's arrangement.
struct MyTrainActivityItem {
  std::string time, course, classid, courseid, lecturer, lecturerid;
  int score = 0;
  int credit = 0;
};

/// Main thread. GetTrainContent that answers true ends with one OnUpdateDataFinish: 0 with
/// rows, 4 without, -1 a server error, 7 a reply without "errno" or to another command, 1/8/2
/// transfer failures. Only a reply with classes changes the particulars and replaces the rows.
class QXMyTrainhandler : public QXHandler<MyTrainActivityItem> {
 public:
  QXMyTrainhandler();
  ~QXMyTrainhandler() override;

  /// False, sending nothing, while a request runs, offline, or without an id.
  bool GetTrainContent(const char* id);
  bool GetTrainContentItem(MyTrainContentItem& out) const;
  int GetActivityItemCount() { return GetItemCount(); }
  bool GetActivityItem(int index, MyTrainActivityItem& out) { return GetItem(index, out); }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoPutItem(TiXmlElement* element, sqlite3* db, MyTrainActivityItem& row) override;

 private:
  MyTrainContentItem m_content;
};
