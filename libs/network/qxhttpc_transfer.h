// Private to QXHttpC: the record a transfer's worker shares with its client, and the bridge
// that carries posted callbacks back to the client on the main run loop.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libs/network/qxhttpheader.h"

class QXHttpC;
class IMNotifyHttpC;

namespace qxhttpc_detail {

enum Kind : unsigned { kResponse = 1, kRead = 2, kSend = 3 };

/// Flow control: the worker stops taking bytes from libcurl at kHighWater buffered and no
/// read pending, and goes on once reads have taken the buffer down to kLowWater.
constexpr size_t kHighWater = 512 * 1024;
constexpr size_t kLowWater = kHighWater / 2;

/// One callback on its way to the main thread, with every value it carries.
struct Posted {
  Kind kind = kResponse;
  unsigned code = 0;
  int len = 0;
  int status = 0;
  std::string statusText;
  std::vector<std::pair<std::string, std::string>> headers;
  char* dest = nullptr;  // read: the caller's buffer
  bool inBuffer = false;  // read: the len bytes wait at the head of the transfer's buffer
};

/// Main thread only. Outlives the client while posted tasks refer to it; the serial moves
/// on with every Request and Cancel, so callbacks of older transfers are dropped.
struct Bridge {
  QXHttpC* client = nullptr;
  unsigned serial = 0;
  void Run(unsigned serial, Posted& p);
};

/// The request as plain values, copied on the main thread: the worker never touches the
/// business layer's shared containers.
struct Job {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string range;                 // "from-to" for CURLOPT_RANGE, "" for none
  bool post = false;
  bool hasBody = false;
  std::string body;
  std::vector<FormData> form;
  bool follow = false;
  double timeout = 30;
  std::string caFile;
  std::string proxy;  // "" for direct
};

/// Received body bytes waiting for reads: appended at the tail, taken from the head, never
/// shifted (a string erased at its front moved half of every large body once more).
class ByteRing {
 public:
  size_t Size() const { return size_; }
  void Append(const char* data, size_t n);
  /// Copies the first n (<= Size()) bytes to out and drops them.
  void Take(char* out, size_t n);

 private:
  void Grow(size_t need);
  std::unique_ptr<char[]> data_;
  size_t cap_ = 0;
  size_t head_ = 0;
  size_t size_ = 0;
};

/// Shared by the worker and the client (main thread); every field below the lock is
/// guarded by it.
struct Transfer {
  Transfer(std::shared_ptr<Bridge> b, unsigned s) : bridge(std::move(b)), serial(s) {}

  const std::shared_ptr<Bridge> bridge;
  const unsigned serial;
  Job job;

  std::mutex mu;
  std::condition_variable cv;
  enum State { kCancelled = 0, kWaiting = 1, kSending = 2, kAnnounced = 3, kReading = 4 };
  State state = kWaiting;
  bool exit = false;           // set by Cancel
  bool responded = false;      // OnResponse posted
  bool finished = false;       // libcurl is done (or gave up); endCode says how
  unsigned endCode = 0;        // 0, or 704/715 for a broken body
  bool workerAlive = true;
  bool holdsExternal = false;  // owns one unit of the run loop's external work
  void* multi = nullptr;       // the worker's multi handle while it may be woken
  bool flowParked = false;     // the worker waits on cv for reads to drain the buffer
  bool readPending = false;
  char* readDest = nullptr;
  int readLen = 0;
  ByteRing buf;                // received body bytes not yet delivered
  double lastActivity = 0;     // steady seconds of the last byte moved
  long long uploaded = 0;
  std::vector<std::shared_ptr<Posted>> outbox;  // callbacks queued for FlushPosts (shared: posted as is)

  /// Queues a callback carrying its values (holds mu); FlushPosts posts it. Posting under mu
  /// would wake the main thread only to block it on mu again (two more thread switches).
  void PostLocked(std::shared_ptr<Posted> p);
  /// Posts the queued callbacks in their order; without mu. Only one side has callbacks
  /// queued at a time (a read is answered by whoever clears readPending, and the client reads
  /// only after OnResponse), so the two threads never interleave theirs.
  void FlushPosts();
  /// Answers the pending read from the buffer when it can: all the bytes asked for, or what
  /// is left once libcurl is done (end mark, or the failure code). Holds mu. On the main
  /// thread (inDest) the bytes go straight into the caller's buffer, which its Read lent for
  /// this. From the worker the answer is only counted: the bytes stay at the buffer's head
  /// (the worker appends only at its tail, and no other read can start before this one is
  /// delivered) and the main thread copies them when it delivers the callback, so the worker
  /// never writes to the caller's buffer, nor copies a body twice.
  void AnswerReadLocked(bool inDest = false);
  size_t Buffered() const { return buf.Size(); }
};

/// Wakes the worker from its wait for the network (holds t.mu).
void WakeWorkerLocked(Transfer& t);
/// Starts the worker thread; false when it cannot be started.
bool StartWorker(std::shared_ptr<Transfer> t);

}  // namespace qxhttpc_detail
