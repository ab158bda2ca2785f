// QXFileUpload: the process-wide queue sending upload jobs one at a time as multipart posts;
// each job's result goes to the listener that came with it.
#pragma once
#include <string>
#include <vector>

#include "libs/business_model/account/qxfileinfo.h"
#include "libs/business_model/qxhandler.h"

/// Main thread; one per process. Results: 0 sent; the server's "errno" when not 0; 1 no
/// connection (or offline at Append, answered at once); 8 offline; 2 any other failure. Each
/// job is answered exactly once, to the listener and user data stored with it, or, when the
/// job has none, to those the queue had when the job was appended.
class QXFileUpload : public QXHandler<QXFileInfo> {
 public:
  static QXFileUpload* GetInstance();
  ~QXFileUpload() override;

  /// Defaults for jobs appended without a listener of their own.
  void SetListener(IMSimpleResultListener* listener) { m_listener = listener; }
  void SetUserData(void* userData) { m_userData = userData; }
  /// A listener going away: its queued jobs will finish without telling it.
  void RemoveListener(IMSimpleResultListener* listener);

  /// Queues a copy and sends it when its turn comes; its position, or -1 when offline. The
  /// position shifts as jobs finish: `*id` (when given) names the job for good (0 offline).
  int Append(const QXFileInfo& job, unsigned* id = nullptr);
  /// Sends the job at index when nothing is being sent.
  bool Start(int index);
  /// Drops the job at index (a job being sent is cancelled unanswered) and goes on.
  void Delete(int index);
  int QueuedCount() { return GetItemCount(); }
  /// Drops the job named `id` while it still waits its turn: true, and it is never sent nor
  /// answered. False when it is being sent, was answered or is unknown.
  bool DeleteWaiting(unsigned id);

  /// The "url" and "thumb_url" of the job being answered (empty for any other job, and after a
  /// failure); read them inside the listener call. A chat picture reply without both links, or
  /// a group picture reply without "url", fails with -1.
  const std::string& GetUrl() const { return m_url; }
  const std::string& GetThumbUrl() const { return m_thumbUrl; }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3*) override { return true; }
  bool DoGetCacheItems(sqlite3*) override { return true; }
  bool DoRefresh(QXFileInfo&) override { return true; }
  bool DoUpdate(const QXFileInfo&) override { return true; }

 private:
  QXFileUpload() = default;
  int ResultOf(unsigned int code, TiXmlDocument* doc);

  static QXFileUpload* m_pTHIS;
  std::string m_url;
  std::string m_thumbUrl;
  IMSimpleResultListener* m_listener = nullptr;
  void* m_userData = nullptr;
  int m_current = -1;
  std::vector<unsigned> m_ids;  // beside m_items, under m_lock
  unsigned m_nextId = 0;
  bool m_reporting = false;  // a result is being reported: hold back new sends until it returns
};
