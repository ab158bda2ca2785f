// QXBrowserView: the list of one column of a top category (or of a training class), asked of
// the server page by page through a QXBrowser, shown from the cache at once on the first
// load; and the random-course shake asked on behalf of the page that hosts it. Owns both of
// its handlers and their listeners. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXItemView.h"
#include "libs/business_model/qxhandler.h"

class QXBrowser;
class QXCategoryItem;
class QXShake;

/// Whoever asks the list for a shake hears, once per shake, that it has ended.
class QXShakeSender {
 public:
  virtual ~QXShakeSender() = default;
  virtual void shakeDown() = 0;
};

/// List answers; the user data is the view.
class QXBrowserUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// Shake answers; the user data is the view.
class QXShakeUpdateListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXBrowserView : public QXItemView {
 public:
  /// With the pull-to-refresh header; no flag and no handler until the first load.
  explicit QXBrowserView(const qx::ui::Rect& frame);
  ~QXBrowserView() override;
  const char* className() const override { return "QXBrowserView"; }

  /// The first top category whose type equals `type` ignoring case; null for none or null.
  static QXCategoryItem* GetCategory(const char* type);

  void LoadData(const char* flag, bool refresh) { LoadData(flag, refresh, false); }
  /// Without `refresh` a view that already has its handler changes nothing. Otherwise asks
  /// for the column's first page (type 2 with `useCache`: the cache shows at once), a
  /// request still running being cancelled first. A flag without a top category, or a
  /// column beyond the category's subscribed ones, asks nothing and redraws.
  void LoadData(const char* flag, bool refresh, bool useCache);
  void RefreshList() override;
  bool RefreshMore() override;

  /// Asks for random courses on behalf of `sender`, which hears shakeDown when the answer
  /// came (or when nothing could be asked); held weakly, as it holds this view.
  void loadShakeDate(const std::shared_ptr<QXShakeSender>& sender);
  /// A shake answered: the sender hears shakeDown and the result list is pushed.
  void shakeToDetail();
  /// Tells the sender, if it is still there, that its shake has ended.
  void NotifySender();

  const char* flag() const { return m_sFlag; }
  /// Keeps at most 15 bytes of whole characters; null changes nothing.
  void setFlag(const char* text);
  int CurrentPos() const { return CurrentPos_; }
  void setCurrentPos(int pos) { CurrentPos_ = pos; }
  const std::string& TrainID() const { return TrainID_; }
  void setTrainID(const std::string& id) { TrainID_ = id; }
  QXShake* shake() const { return m_pShake.get(); }

  /// The separators after a quiet answer.
  static qx::ui::Color SeparatorColour();

 private:
  std::unique_ptr<QXBrowserUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXShakeUpdateListener> m_pShakeListener;
  // After their listeners: the handlers go first.
  std::unique_ptr<QXBrowser> handler_;
  std::unique_ptr<QXShake> m_pShake;
  std::weak_ptr<QXShakeSender> m_pSender;
  char m_sFlag[16] = {};
  int CurrentPos_ = 0;
  std::string TrainID_;
};
