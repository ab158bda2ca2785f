// TQAItem: one question of the question-and-answer lists.
#pragma once
#include <cstdint>
#include <string>

class TiXmlElement;

/// A new record has every text empty and every number 0.
struct TQAItem {
  TQAItem() = default;
  TQAItem(const TQAItem&) = default;
  TQAItem& operator=(const TQAItem&) = default;
  virtual ~TQAItem() = default;
  /// Absent attributes leave their field; an empty full name takes the user name; the
  /// picture addresses come from the child "pic".
  virtual TQAItem& operator=(const TiXmlElement* e);

  std::string id;
  std::string question;
  std::string questioner_username;
  std::string questioner_fullname;
  std::string questioner_icon;
  std::string pubdate;
  std::string categorytitle;
  std::string categoryid;
  int32_t vc = 0;
  int32_t pv = 0;           // followers
  int32_t answercount = 0;
  int32_t value = 0;        // credit offered by the asker
  int32_t attention = 0;    // 1 while the user follows it
  int8_t isresolved = 0;
  std::string pic_url;
  std::string thumburl;
};
