// TSurveyListItem: one survey as listed; a plain fixed-size record, copied whole.
#pragma once
#include <cstdint>

class TiXmlElement;

/// Texts are NUL-terminated UTF-8, cut at whole characters.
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
