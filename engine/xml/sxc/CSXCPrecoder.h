// CSXCPrecoder: XML texts handed over ahead of their writing, coded into their SXC form on a
// thread of its own while the thread that made them goes on with other parts. Only the
// thread that started it sees it: an SXC stream that thread flushes first offers the schema
// it codes with (the coder waits for it, so nothing outside the codec is asked for one), then
// asks for a coding of exactly its own text over that very schema, waiting for one still
// being made. A text the coder has not begun is taken back and coded by the asker, and any
// other answer (another text, another schema, the coder failed or ran out of memory) leaves
// the asker to code its text itself, so every failure stays its own.
#pragma once

#include "engine/xml/sxc/SXCLibStream.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSXCPrecoder {
 public:
  /// The most text bytes one precoder takes: it holds each text and its coding until asked.
  static constexpr size_t kMaxTextBytes = size_t{16} << 20;

  CSXCPrecoder() = default;
  /// Stops the coder, waits for it and lets go of every text and coding.
  ~CSXCPrecoder();
  CSXCPrecoder(const CSXCPrecoder&) = delete;
  CSXCPrecoder& operator=(const CSXCPrecoder&) = delete;

  /// Queues a text, with the events its writer noted for it (empty when none): false, with
  /// nothing queued, once started, past kMaxTextBytes or out of memory.
  bool Add(std::string text, std::string records);
  size_t GetTextCount() const { return m_vEntries.size(); }
  /// Starts the coder and makes this the calling thread's precoder until it is destroyed:
  /// false, with nothing started, when there is nothing to code or the thread cannot be made.
  bool Start();

  /// The precoder the calling thread started; null when there is none.
  static CSXCPrecoder* Active();

  /// The schema the texts are coded with, from the asker's first stream (later offers change
  /// nothing); shared as CSXCLib takes it.
  void OfferSchema(const std::wstring& path, bool shared);
  /// The coding of exactly these bytes over the schema at path with this checksum, moved
  /// into sxc: true when it was there (once made, each coding is handed out once).
  bool Take(const SXCTextPiece* pieces, size_t count, const std::wstring& path,
            const unsigned char* checksum, std::vector<unsigned char>& sxc);

  // What the coder did, for tests.
  size_t GetCodedCount() const;
  size_t GetTakenCount() const;
  /// Queued texts compared byte for byte with a text asked for.
  size_t GetComparedCount() const;
  /// Codings handed out by every precoder of the process so far.
  static size_t GetTakenInProcess();
  /// For tests: an asker waits for a text the coder has not begun instead of coding it
  /// itself, so every text asked for is coded by the coder.
  static void SetAskerWaitsForCoder(bool wait);

 private:
  enum class State { kQueued, kCoding, kDone, kFailed, kClaimed, kUsed };
  struct Entry {
    std::string text;
    std::string records;
    std::vector<unsigned char> sxc;
    uint64_t hash = 0;
    State state = State::kQueued;
  };

  void Run();
  void Stop();
  bool SameText(const Entry& entry, const SXCTextPiece* pieces, size_t count, size_t total) const;

  std::vector<std::unique_ptr<Entry>> m_vEntries;  // fixed once started
  struct IndexKey {
    size_t size;
    uint64_t hash;
    size_t entry;
    bool operator<(const IndexKey& o) const {
      return size != o.size ? size < o.size : hash != o.hash ? hash < o.hash : entry < o.entry;
    }
  };
  std::vector<IndexKey> m_vIndex;  // the texts by length and hash, made by Start
  size_t m_nTextBytes = 0;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_bStop = false;
  bool m_bHasSchema = false;
  std::wstring m_strSchema;
  bool m_bShared = true;
  unsigned char m_checksum[16] = {};
  bool m_bHasChecksum = false;  // set by the coder once its schema loaded
  size_t m_nCoded = 0;
  size_t m_nTaken = 0;
  size_t m_nCompared = 0;
  std::thread m_worker;
  bool m_bActive = false;
};
