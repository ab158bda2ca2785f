// CXPLStructureParser: reads a stored StructureRoot part on a thread of its own, paragraph by
// paragraph, only as far as a reader asks.
//
//   created --Start--> running <-> sleeping --(part read or broken)--> finished
//                         \__ destructor: stop flag, wake, close what is open, join __/
//
// The thread and its readers take turns through two events: a reader asks (request) and
// waits (ready); the thread registers paragraphs until the one asked for exists, says so
// (ready) and sleeps (request). Appending a paragraph and the hand-over happen under the
// mutex in one step, so a reader never misses a wake-up nor reads the list while it grows.
#pragma once
#include "engine/base/DKThread.h"
#include "engine/structure/IXPLParagraph.h"

#include <vector>

class CXPLParagraph;
class CXPLParserSAXHandler;

class CXPLStructureParser : public IXPLStructureBuilder {
 public:
  explicit CXPLStructureParser(CXPLStructureRoot* root);
  /// Wakes a sleeping thread, which stops registering and closes what it has open, and joins
  /// it; the paragraphs belong to the stories.
  ~CXPLStructureParser() override;
  CXPLStructureParser(const CXPLStructureParser&) = delete;
  CXPLStructureParser& operator=(const CXPLStructureParser&) = delete;

  /// DKR_INVALIDARG for null; XPLR_STRUCTPARSER_EVENT or _THREAD when they cannot be made;
  /// XPLR_STRUCTPARSER_FAILED when the part broke before its first paragraph.
  long Start(CXPLStructureRoot* root) override;
  bool IsFinished() const override;
  /// 0 when the paragraph exists; XPLR_STRUCTPARSER_NOTREACHED when this request saw the parse
  /// end without it; XPLR_STRUCTPARSER_ENDED when the parse had ended before.
  long ParseToParagraph(unsigned index, CXPLPageProvider* provider) override;
  long ParseToEnd(CXPLPageProvider* provider) override;
  bool IsEmpty() const override { return GetParaCount() == 0; }
  unsigned GetParaCount() const override;
  IXPLParagraph* GetParagraph(unsigned index) override;

  /// On the parse thread, for each paragraph read: 0 to go on; DKR_FAILED (the paragraph is
  /// dropped) while stopping or closing a broken part.
  long RegisterParagraph(CXPLParagraph* paragraph);
  /// A registered paragraph being deleted (its section was dropped by the parse, or it was
  /// edited away): later ones move up one place and the root's cache forgets it.
  void UnregisterParagraph(CXPLParagraph* paragraph);
  /// Stops and joins the parse thread, then lets every registered paragraph go unregistered,
  /// so the tree can be deleted before the parser.
  void Shutdown();
  /// Reads to the end, then takes the list afresh from the tree (after edits).
  long ReloadParagraphList();
  /// The registered paragraph at index (null past the count); readers only.
  CXPLParagraph* GetRegistered(unsigned index) const;
  bool HasFailed() const;

 private:
  static void* ThreadMain(void* parser);
  void Adopt(CXPLParagraph* paragraph);
  void Run();
  void DestroyEvents();

  CXPLStructureRoot* m_pRoot;
  std::vector<CXPLParagraph*> m_paragraphs;  // registration order; the stories own them
  bool m_bFinished = false;
  bool m_bFailed = false;
  bool m_bClosing = false;  // the thread closes open elements: register nothing more
  unsigned m_nTarget = 0;
  unsigned m_nWaiters = 0;  // readers waiting on "ready"
  CXPLParserSAXHandler* m_pHandler = nullptr;  // the running parse's, on the thread only
  DK_THREAD m_hThread = 0;
  DK_EVENT m_hRequest = nullptr;
  DK_EVENT m_hReady = nullptr;
  DK_LOCK m_hLock = nullptr;
  bool m_bStop = false;
};
