// POAPinyin: Chinese text to upper-case pinyin syllables, with which the bookshelf sorts
// books by name.
#pragma once
#include <string>

class POAPinyin {
 public:
  /// Each character of the hanzi zones that the syllable table lists becomes the syllable of
  /// the first row listing it (阿 A, 行 HANG, 长 CHANG); every other character stays as it
  /// is; then ASCII letters are upper-cased: "中文abc" gives "ZHONGWENABC". Invalid UTF-8
  /// bytes are dropped. Any thread; the table is built once.
  static std::string Convert(const std::string& text);
};
