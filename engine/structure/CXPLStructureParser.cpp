// The stored structure's reader. Readers and the parse thread never run at once: a reader
// waits on "ready" while the thread reads, the thread waits on "request" while readers work.
// The count of registered paragraphs, the flags, the readers waiting and the flips of both
// events change only under the mutex, and a paragraph is appended in the same step that may
// flip them. The events go once the parse has ended and no reader waits on them.
//
// A part that breaks keeps what was read: its open elements are closed as if their end tags
// had come (with no half-read paragraph registered), so the sections holding the paragraphs
// already handed out stay in the tree instead of being disposed of with the failed parse.
#include "engine/structure/CXPLStructureParser.h"

#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureResult.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"

#include <new>

namespace {

class ScopedLock {
 public:
  explicit ScopedLock(DK_LOCK lock) : m_hLock(lock) { DKLock(m_hLock); }
  ~ScopedLock() { DKUnlock(m_hLock); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  DK_LOCK m_hLock;
};

// Lets the mutex go for a wait and takes it back after.
class ScopedUnlock {
 public:
  explicit ScopedUnlock(DK_LOCK lock) : m_hLock(lock) { DKUnlock(m_hLock); }
  ~ScopedUnlock() { DKLock(m_hLock); }
  ScopedUnlock(const ScopedUnlock&) = delete;
  ScopedUnlock& operator=(const ScopedUnlock&) = delete;

 private:
  DK_LOCK m_hLock;
};

constexpr unsigned kToTheEnd = 0xFFFFFFFFu;  // never registered: the thread reads to the end

}  // namespace

CXPLStructureParser::CXPLStructureParser(CXPLStructureRoot* root)
    : m_pRoot(root), m_hLock(DKCreateLock()) {}

CXPLStructureParser::~CXPLStructureParser() {
  Shutdown();
  DestroyEvents();
  if (m_hLock) DKDestroyLock(m_hLock);
}

void CXPLStructureParser::Shutdown() {
  if (m_hLock) {
    ScopedLock guard(m_hLock);
    m_bStop = true;
    if (m_hRequest) DKSetEvent(m_hRequest);
  }
  if (m_hThread) DKFinalizeThread(m_hThread);
  m_hThread = 0;
  for (CXPLParagraph* paragraph : m_paragraphs) paragraph->SetRegistrar(nullptr);
  m_paragraphs.clear();
}

void CXPLStructureParser::Adopt(CXPLParagraph* paragraph) { paragraph->SetRegistrar(this); }

void CXPLStructureParser::DestroyEvents() {
  if (m_hRequest) DKDestroyEvent(m_hRequest);
  if (m_hReady) DKDestroyEvent(m_hReady);
  m_hRequest = nullptr;
  m_hReady = nullptr;
}

long CXPLStructureParser::Start(CXPLStructureRoot* root) {
  if (!root) return DKR_INVALIDARG;
  // One thread per parser: a second start would leave the first unjoined.
  if (m_hThread || !m_hLock) return XPLR_STRUCTPARSER_THREAD;
  m_pRoot = root;
  m_bFinished = false;
  m_bFailed = false;
  DestroyEvents();
  m_hRequest = DKCreateEvent(true, true);
  m_hReady = DKCreateEvent(true, true);
  if (!m_hRequest || !m_hReady) {
    DestroyEvents();
    return XPLR_STRUCTPARSER_EVENT;
  }
  m_hThread = DKCreateThread(ThreadMain, this, 0, nullptr);
  if (!m_hThread) {
    DestroyEvents();
    return XPLR_STRUCTPARSER_THREAD;
  }
  ParseToParagraph(0, nullptr);
  if (HasFailed()) return XPLR_STRUCTPARSER_FAILED;
  return DKR_OK;
}

bool CXPLStructureParser::IsFinished() const {
  ScopedLock guard(m_hLock);
  return m_bFinished;
}

bool CXPLStructureParser::HasFailed() const {
  ScopedLock guard(m_hLock);
  return m_bFailed;
}

unsigned CXPLStructureParser::GetParaCount() const {
  ScopedLock guard(m_hLock);
  return static_cast<unsigned>(m_paragraphs.size());
}

CXPLParagraph* CXPLStructureParser::GetRegistered(unsigned index) const {
  ScopedLock guard(m_hLock);
  return index < m_paragraphs.size() ? m_paragraphs[index] : nullptr;
}

IXPLParagraph* CXPLStructureParser::GetParagraph(unsigned index) {
  return GetRegistered(index);
}

long CXPLStructureParser::ParseToParagraph(unsigned index, CXPLPageProvider*) {
  ScopedLock guard(m_hLock);
  bool waited = false;
  long rc = DKR_OK;
  // Another reader may have lowered the target and woken this one early: ask again until the
  // paragraph exists or the parse has ended.
  while (index >= m_paragraphs.size()) {
    if (m_bFinished) {
      rc = waited ? XPLR_STRUCTPARSER_NOTREACHED : XPLR_STRUCTPARSER_ENDED;
      break;
    }
    if (!m_hRequest || !m_hReady) {
      rc = XPLR_STRUCTPARSER_NOTREACHED;
      break;
    }
    m_nTarget = index;
    DK_EVENT ready = m_hReady;
    DKResetEvent(ready);
    DKSetEvent(m_hRequest);
    ++m_nWaiters;
    {
      ScopedUnlock unlocked(m_hLock);
      DKWaitEvent(ready, -1);
    }
    --m_nWaiters;
    waited = true;
  }
  // The thread set "ready" for the last time in the step that finished it; the last reader
  // out frees the events, under the mutex, so no reader is left waiting on a freed one.
  if (m_bFinished && m_nWaiters == 0) DestroyEvents();
  return rc;
}

long CXPLStructureParser::ParseToEnd(CXPLPageProvider* provider) {
  long rc = ParseToParagraph(kToTheEnd, provider);
  return rc != 0 && IsFinished() ? DKR_OK : rc;
}

long CXPLStructureParser::RegisterParagraph(CXPLParagraph* paragraph) {
  bool handOver = false;
  DK_EVENT request = nullptr;
  {
    ScopedLock guard(m_hLock);
    if (m_bStop || m_bClosing) return DKR_FAILED;
    try {
      m_paragraphs.push_back(paragraph);
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
    // Before the hand-over: while stopping, the paragraph may be closed (and deleted) again
    // inside this call.
    Adopt(paragraph);
    handOver = m_paragraphs.size() > m_nTarget;
    if (handOver) {
      request = m_hRequest;
      DKSetEvent(m_hReady);
      DKResetEvent(request);
    }
  }
  if (!handOver) return DKR_OK;
  DKWaitEvent(request, -1);
  bool stop = false;
  {
    ScopedLock guard(m_hLock);
    stop = m_bStop;
  }
  // Readers may have read other parts meanwhile (the style table): what this part logs from
  // here on must name it again. They wait now, so the logger is this thread's.
  if (CXPLParserContext* context = m_pRoot->GetParserContext())
    context->Logger().SetCurrentFilename(m_pRoot->GetLocation().GetBuffer());
  // Stopping: close every open element so the tree is whole when the root deletes it; the
  // handler ignores the rest of the part.
  if (stop && m_pHandler) return m_pHandler->Finalize();
  return DKR_OK;
}

void CXPLStructureParser::UnregisterParagraph(CXPLParagraph* paragraph) {
  {
    ScopedLock guard(m_hLock);
    for (auto it = m_paragraphs.begin(); it != m_paragraphs.end(); ++it) {
      if (*it != paragraph) continue;
      m_paragraphs.erase(it);
      break;
    }
  }
  // The reader that owns the cache waits while the parse thread runs.
  m_pRoot->GetParagraphCache().Forget(paragraph);
}

long CXPLStructureParser::ReloadParagraphList() {
  if (!m_pRoot) return XPLR_STRUCTPARSER_NOROOT;
  long rc = ParseToEnd(nullptr);
  if (rc != 0) return rc;
  std::vector<CXPLParagraph*> all;
  m_pRoot->GetAllParagraphs(all);
  ScopedLock guard(m_hLock);
  m_paragraphs.swap(all);
  for (CXPLParagraph* paragraph : m_paragraphs) Adopt(paragraph);
  return DKR_OK;
}

void* CXPLStructureParser::ThreadMain(void* parser) {
  static_cast<CXPLStructureParser*>(parser)->Run();
  return nullptr;
}

void CXPLStructureParser::Run() {
  long rc = DKR_FAILED;
  CXPLParserContext* context = m_pRoot->GetParserContext();
  CXPLXMLElementParser* tree =
      context && context->ParserTrees() ? context->ParserTrees()->GetStructureRootParserTree()
                                        : nullptr;
  if (tree) {
    context->Logger().SetCurrentFilename(m_pRoot->GetLocation().GetBuffer());
    CXPLParserSAXHandler handler(tree, static_cast<void*>(m_pRoot), &context->Logger());
    m_pHandler = &handler;
    rc = context->ParseXMLFile(m_pRoot->GetLocation(), &handler, &handler);
    if (rc != 0) {
      {
        ScopedLock guard(m_hLock);
        m_bClosing = true;
      }
      try {
        handler.Finalize();
      } catch (const CXPLParseAbort&) {
        // The root itself was refused: what is still open is disposed of with the handler.
      } catch (const std::bad_alloc&) {
      }
    }
    m_pHandler = nullptr;
  }
  ScopedLock guard(m_hLock);
  m_bFailed = rc != 0;
  m_bFinished = true;
  if (m_hReady) DKSetEvent(m_hReady);
}
