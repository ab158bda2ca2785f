// TExerciseListItem: one practice set as listed, with the progress this client keeps.
#pragma once
#include <cstdint>
#include <string>

class TiXmlElement;

/// A new record has every text empty and every number 0.
struct TExerciseListItem {
  TExerciseListItem() = default;
  TExerciseListItem(const TExerciseListItem&) = default;
  TExerciseListItem& operator=(const TExerciseListItem&) = default;
  virtual ~TExerciseListItem() = default;
  /// Absent attributes leave their field; the local progress fields are not touched.
  virtual TExerciseListItem& operator=(const TiXmlElement* e);

  std::string id;
  std::string title;
  int32_t questioncount = 0;
  int32_t uncompletecount = 0;
  std::string desc;
  std::string category;
  int32_t usercompletecount = 0;
  std::string pubdate;
  int32_t curindex = 0;     // local progress from here on
  int32_t nwrongcount = 0;
  int32_t rightcount = 0;
  std::string trainid;      // the training class whose list stored it; empty for the general list
};
