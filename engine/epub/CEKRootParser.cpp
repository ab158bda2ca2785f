// The container reader: rootfiles/rootfile full-path, nothing else.
#include "engine/epub/CEKRootParser.h"

#include "engine/epub/EKPackageEntry.h"
#include "engine/epub/EKResult.h"

CEKRootParser::CEKRootParser() : m_states{kStart} {}

long CEKRootParser::Parse(COCFContainer* container, const CUnicodeString& path,
                          std::vector<CUnicodeString>* out) {
  if (!container || path.IsEmpty() || !out) return EKR_PKG_BADARG;
  m_strPath = path;
  m_pOut = out;
  long rc = EKParsePackageEntry(*this, container, path);
  // Only a successful read can become EKR_PKG_NOROOTFILE; other errors pass through, and paths
  // appended before them stay in out.
  if (rc == EKR_OK && !m_bFound) rc = EKR_PKG_NOROOTFILE;
  // Back to the single kStart, so the same object can parse again even after a read that ended
  // midway.
  m_states.assign(1, kStart);
  m_pOut = nullptr;
  m_bFound = false;
  m_strPath.Empty();
  return rc;
}

long CEKRootParser::OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes) {
  // Unknown elements become kIgnore, and so does everything inside them, so a rootfile counts only
  // directly under container/rootfiles.
  State next = kIgnore;
  switch (m_states.back()) {
    case kStart:
      if (NameEqualTo(name, EK_CONTAINERSTR_CONTAINER)) next = kContainer;
      break;
    case kContainer:
      if (NameEqualTo(name, EK_CONTAINERSTR_ROOTFILES)) next = kRootfiles;
      break;
    case kRootfiles:
      if (NameEqualTo(name, EK_CONTAINERSTR_ROOTFILE)) {
        next = kLeaf;
        const EK_XMLCHAR* full = AttrValue(attributes, EK_CONTAINERSTR_FULLPATH);
        if (full && *full) {
          m_pOut->emplace_back(full);
          m_bFound = true;
        }
      }
      break;
    default:
      break;
  }
  // Every start pushes one state, even an ignored one, so that each end pops its own.
  m_states.push_back(next);
  return 0;
}

long CEKRootParser::OnEndElement(const EK_XMLCHAR*) {
  const State top = m_states.back();
  if (m_states.size() > 1) m_states.pop_back();
  // Ends the read at the first closing rootfiles; ParseChunks reports a requested stop as EKR_OK,
  // so later markup cannot fail it.
  if (top == kRootfiles || top == kContainer) RequestStop();
  return 0;
}
