// Local notices: what the phone presented as a local notification (a text that arrived while
// the app was not active). The app installs a sink that presents them; tests install one that
// records.
#pragma once
#include <string>
#include <vector>

namespace qx {

struct LocalNotice {
  std::string alertBody;
  std::string alertAction;
};

/// Main thread. Borrowed by whoever presents notices.
class LocalNoticeSink {
 public:
  virtual ~LocalNoticeSink() = default;
  virtual void PresentNow(const LocalNotice& notice) = 0;
};

/// Keeps every notice it is given, in order.
class RecordingNoticeSink : public LocalNoticeSink {
 public:
  void PresentNow(const LocalNotice& notice) override { notices.push_back(notice); }
  std::vector<LocalNotice> notices;
};

}  // namespace qx
