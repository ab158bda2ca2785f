// Recording listeners and small helpers of the survey and Q&A tests.
#pragma once
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/business_model/qxhandler.h"
#include "platform/foundation/runloop.h"

namespace assesstest {

struct Listeners : IMUpdateDataListener, IMSimpleResultListener, IMRatingListener {
  std::vector<int> lists;
  std::vector<int> simple;
  std::vector<std::pair<int, int>> ratings;  // (pv, result)
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { lists.push_back(r); }
  void OnRequestFinish(void*, int r) override { simple.push_back(r); }
  void OnRating(void*, int pv, int r) override { ratings.emplace_back(pv, r); }
  size_t Total() const { return lists.size() + simple.size() + ratings.size(); }
  /// Runs the loop until n calls in all have come.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return Total() >= n; }, 10);
  }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace assesstest
