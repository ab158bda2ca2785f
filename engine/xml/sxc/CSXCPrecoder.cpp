/*
 * Codes queued texts on a worker thread and hands each coding to an asker whose bytes and schema
 * match. Add fills m_vEntries, Start sorts an index over it and launches Run, Run waits for
 * OfferSchema and then codes in queue order, and Take finds a text through the index. After Start
 * the entry list, texts and index stay fixed and are read without a lock, while entry states and
 * counters change under m_lock, with m_changed waking the waiting side.
 */
#include "engine/xml/sxc/CSXCPrecoder.h"

#include "engine/xml/sax/XMLEventTape.h"
#include "engine/xml/sxc/CSXCLib.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

namespace {

// The destructor clears this only on the thread that set it, so a started precoder must be
// destroyed on that same thread.
thread_local CSXCPrecoder* t_active = nullptr;
std::atomic<size_t> g_takenInProcess{0};
std::atomic<bool> g_askerWaits{false};

// FNV-1a over the pieces in turn: a text is only compared with the queued texts of its hash.
uint64_t HashText(const SXCTextPiece* pieces, size_t count) {
  // Piece borders leave no mark on the hash: "ab" then "c" gives the same value as "abc".
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < count; ++i)
    for (size_t at = 0; at < pieces[i].size; ++at)
      hash = (hash ^ pieces[i].data[at]) * 1099511628211ull;
  return hash;
}

}  // namespace

CSXCPrecoder::~CSXCPrecoder() {
  // The coder must have ended before the entries go, since Run reads them without the lock while
  // coding.
  Stop();
  if (m_bActive && t_active == this) t_active = nullptr;
  m_vEntries.clear();
}

bool CSXCPrecoder::Add(std::string text, std::string records) {
  if (m_worker.joinable() || text.empty()) return false;
  // Written as a subtraction so that a huge size cannot overflow a sum. m_nTextBytes never exceeds
  // the limit: with 100 bytes left, a text of 100 fits and one of 101 is refused.
  if (text.size() > kMaxTextBytes - m_nTextBytes) return false;
  try {
    std::unique_ptr<Entry> entry(new Entry);
    entry->text = std::move(text);
    entry->records = std::move(records);
    const SXCTextPiece piece{reinterpret_cast<const unsigned char*>(entry->text.data()),
                             entry->text.size()};
    entry->hash = HashText(&piece, 1);
    // Room grows by half at a time: one more entry at a time would move every queued entry
    // for each text.
    if (m_vEntries.size() == m_vEntries.capacity())
      m_vEntries.reserve(m_vEntries.size() + m_vEntries.size() / 2 + 16);
    m_nTextBytes += entry->text.size();
    m_vEntries.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CSXCPrecoder::Start() {
  if (m_worker.joinable() || m_vEntries.empty() || t_active) return false;
  try {
    // Built before the thread exists, because Take searches the index without the lock.
    m_vIndex.clear();
    m_vIndex.reserve(m_vEntries.size());
    for (size_t i = 0; i < m_vEntries.size(); ++i)
      m_vIndex.push_back({m_vEntries[i]->text.size(), m_vEntries[i]->hash, i});
    std::sort(m_vIndex.begin(), m_vIndex.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  try {
    m_worker = std::thread(&CSXCPrecoder::Run, this);
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  t_active = this;
  m_bActive = true;
  return true;
}

CSXCPrecoder* CSXCPrecoder::Active() { return t_active; }

void CSXCPrecoder::OfferSchema(const std::wstring& path, bool shared) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bHasSchema || path.empty()) return;
  // The flag is set only after the copy succeeded, so an offer that ran out of memory leaves room
  // for a later one.
  try {
    m_strSchema = path;
  } catch (const std::bad_alloc&) {
    return;
  }
  m_bShared = shared;
  m_bHasSchema = true;
  m_changed.notify_all();
}

void CSXCPrecoder::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Run looks at this between texts only, so a text already being coded is finished before the
    // join returns.
    m_bStop = true;
    m_changed.notify_all();
  }
  if (m_worker.joinable()) m_worker.join();
}

void CSXCPrecoder::Run() {
  std::wstring path;
  bool shared = true;
  {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_bStop || m_bHasSchema; });
    if (m_bStop) return;
    try {
      path = m_strSchema;
    } catch (...) {
      // An empty path gives no codec and so no checksum, and the loop below then marks each text
      // still queued as failed.
      path.clear();
    }
    shared = m_bShared;
  }
  // Its own codec over the same schema: a resource schema comes out of the process cache,
  // which hands out tables under its lock and never changes one it handed out.
  std::unique_ptr<CSXCLib> lib;
  try {
    if (!path.empty()) lib.reset(new CSXCLib(path.c_str(), shared));
  } catch (...) {
    lib.reset();
  }
  std::unique_lock<std::mutex> hold(m_lock);
  if (lib && lib->GetSchemaChecksum()) {
    std::memcpy(m_checksum, lib->GetSchemaChecksum(), sizeof m_checksum);
    m_bHasChecksum = true;
  }
  for (const std::unique_ptr<Entry>& entry : m_vEntries) {
    if (m_bStop) break;
    if (entry->state != State::kQueued) continue;
    if (!m_bHasChecksum) {
      entry->state = State::kFailed;
      m_changed.notify_all();
      continue;
    }
    // From here until the lock is taken again the entry's text, records and sxc belong to the
    // coder. Take sees kCoding and waits.
    entry->state = State::kCoding;
    hold.unlock();
    bool coded = false;
    try {
      // The events go on this thread's shelf, where the codec looks for them.
      if (!entry->records.empty()) XMLOfferEventTape(entry->text, std::move(entry->records));
      SXCTextPiece piece{reinterpret_cast<const unsigned char*>(entry->text.data()),
                         entry->text.size()};
      coded = lib->Compress(&piece, 1, entry->sxc) == 1;
    } catch (...) {
      coded = false;
    }
    // Swapping with an empty vector gives the memory back, where clear would keep its capacity.
    if (!coded) std::vector<unsigned char>().swap(entry->sxc);
    std::string().swap(entry->records);
    hold.lock();
    entry->state = coded ? State::kDone : State::kFailed;
    if (coded) ++m_nCoded;
    m_changed.notify_all();
  }
}

bool CSXCPrecoder::SameText(const Entry& entry, const SXCTextPiece* pieces, size_t count,
                            size_t total) const {
  // Equal totals keep each memcmp below inside the text: pieces of 3 and 2 bytes cover exactly
  // bytes 0 to 4 of a text of 5.
  if (entry.text.size() != total) return false;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].size && std::memcmp(entry.text.data() + at, pieces[i].data, pieces[i].size) != 0)
      return false;
    at += pieces[i].size;
  }
  return true;
}

bool CSXCPrecoder::Take(const SXCTextPiece* pieces, size_t count, const std::wstring& path,
                        const unsigned char* checksum, std::vector<unsigned char>& sxc) {
  if ((!pieces && count) || !checksum) return false;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += pieces[i].size;
  // The texts never change once the coder runs: only the states need the lock. A text of a
  // length nothing queued has is not read again; equal texts come in the order queued.
  const auto end = m_vIndex.end();
  // The lowest key of this length finds its first entry. With lengths 10, 20, 20 and 30, asking
  // for 20 lands on the second, while asking for 25 lands on 30 and ends here without hashing.
  auto at = std::lower_bound(m_vIndex.begin(), end, IndexKey{total, 0, 0});
  if (at == end || at->size != total) return false;
  const uint64_t hash = HashText(pieces, count);
  at = std::lower_bound(at, end, IndexKey{total, hash, 0});
  for (; at != end && at->size == total && at->hash == hash; ++at) {
    const std::unique_ptr<Entry>& entry = m_vEntries[at->entry];
    {
      std::lock_guard<std::mutex> hold(m_lock);
      ++m_nCompared;
    }
    if (!SameText(*entry, pieces, count, total)) continue;
    std::unique_lock<std::mutex> hold(m_lock);
    const bool waits = g_askerWaits.load(std::memory_order_relaxed);
    // A queued text passes this wait at once and is claimed below, unless askers were told to wait
    // for the coder.
    m_changed.wait(hold, [&entry, waits] {
      return entry->state != State::kCoding && (!waits || entry->state != State::kQueued);
    });
    switch (entry->state) {
      case State::kQueued:
        entry->state = State::kClaimed;  // the asker codes it sooner than the coder would
        return false;
      case State::kDone: {
        // Spent even when the schema turns out to differ: the coding is then dropped and its
        // memory freed, and the asker codes the text itself.
        entry->state = State::kUsed;
        if (!m_bHasChecksum || path != m_strSchema ||
            std::memcmp(checksum, m_checksum, sizeof m_checksum) != 0) {
          std::vector<unsigned char>().swap(entry->sxc);
          return false;
        }
        sxc.swap(entry->sxc);
        std::vector<unsigned char>().swap(entry->sxc);
        ++m_nTaken;
        g_takenInProcess.fetch_add(1, std::memory_order_relaxed);
        return true;
      }
      case State::kFailed:
        // A failure is reported once. The next request for an equal text passes this entry and
        // tries a later one.
        entry->state = State::kUsed;
        return false;
      default:
        continue;  // handed out already: an equal text further on may still be there
    }
  }
  return false;
}

size_t CSXCPrecoder::GetCodedCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nCoded;
}

size_t CSXCPrecoder::GetTakenCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nTaken;
}

size_t CSXCPrecoder::GetTakenInProcess() { return g_takenInProcess.load(std::memory_order_relaxed); }

void CSXCPrecoder::SetAskerWaitsForCoder(bool wait) {
  g_askerWaits.store(wait, std::memory_order_relaxed);
}

size_t CSXCPrecoder::GetComparedCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nCompared;
}
