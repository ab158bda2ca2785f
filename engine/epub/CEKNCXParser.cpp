// The NCX reader: navMap/navPoint with their labels and content targets, nested as written.
#include "engine/epub/CEKNCXParser.h"

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKHelpers.h"
#include "engine/epub/EKPackageEntry.h"
#include "engine/epub/EKResult.h"

#include <cerrno>
#include <cwchar>

namespace {

// The unsigned decimal number at the start; 0 when there is none, saturated when too long.
unsigned long ParseUnsigned(const EK_XMLCHAR* s) {
  unsigned long v = 0;
  for (; *s >= L'0' && *s <= L'9'; ++s) {
    const unsigned long d = static_cast<unsigned long>(*s - L'0');
    // Tests before multiplying, so v * 10 + d cannot wrap. With a 32-bit long and v at 429496729,
    // a digit 5 still passes and gives 4294967295, while a digit 6 lowers the limit to 429496728
    // and saturates.
    if (v > (~0UL - d) / 10) return ~0UL;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

CEKNCXParser::CEKNCXParser() : m_states{kStart} {}
CEKNCXParser::~CEKNCXParser() = default;

long CEKNCXParser::Parse(COCFContainer* container, const CUnicodeString& path,
                         CEKBaseBook* book) {
  if (!container || path.IsEmpty() || !book) return EKR_PKG_BADARG;
  m_strPath = path;
  m_pBook = book;
  book->navPoints.clear();
  long rc = EKParsePackageEntry(*this, container, path);
  // An earlier failure keeps its own code; the missing navMap is reported only when reading itself
  // succeeded.
  if (rc == EKR_OK && !m_bNavMap) rc = EKR_PKG_NONAVMAP;
  // Frees the points a failed read left open, and with the resets below returns the parser to its
  // constructed state for another Parse.
  m_open.clear();
  m_prefix.clear();
  m_states.assign(1, kStart);
  m_pBook = nullptr;
  m_bNavMap = false;
  m_nSequence = 0;
  m_strPath.Empty();
  return rc;
}

void CEKNCXParser::NewPoint(const EK_XMLCHAR** attributes) {
  std::unique_ptr<__EKNCXPOINT> point(new __EKNCXPOINT());
  if (const EK_XMLCHAR* order = AttrValue(attributes, EK_NCXSTR_ATTR_PLAYORDER)) {
    point->playOrder = ParseUnsigned(order);
  }
  point->sequence = ++m_nSequence;
  m_open.push_back(std::move(point));
}

long CEKNCXParser::OnStartElement(const EK_XMLCHAR* rawName, const EK_XMLCHAR** attributes) {
  const EK_XMLCHAR* name = rawName;
  if (!m_prefix.empty()) NameWithNS(rawName, m_prefix.c_str(), name);
  State next = kIgnore;
  switch (m_states.back()) {
    case kStart:
      if (NameEqualWithoutNS(name, EK_NCXSTR_NCX)) {
        // The root is matched with any prefix, because its own attributes are what declare the
        // prefix stripped from the names that follow.
        if (const EK_XMLCHAR* prefix = DeclaredPrefix(attributes, EK_NS_NCX)) m_prefix = prefix;
        next = kNcx;
      }
      break;
    case kNcx:
      if (NameEqualTo(name, EK_NCXSTR_NAVMAP)) {
        m_bNavMap = true;
        next = kNavMap;
      }
      break;
    case kNavMap:
      if (NameEqualTo(name, EK_NCXSTR_NAVPOINT)) {
        NewPoint(attributes);
        next = kNavPoint;
      }
      break;
    case kNavPoint:
      if (m_open.empty()) break;
      if (NameEqualTo(name, EK_NCXSTR_NAVLABEL)) {
        next = kNavLabel;
      } else if (NameEqualTo(name, EK_NCXSTR_CONTENT)) {
        if (const EK_XMLCHAR* src = AttrValue(attributes, EK_NCXSTR_CONTENT_SRC)) {
          __EKHTMLHREFINFO& target = m_open.back()->target;
          // The src is resolved against the NCX file's own path before the book looks it up, since
          // MapHrefToManifest works on the target's href.
          GetPackagePath(target.href, CUnicodeString(src), m_strPath);
          m_pBook->MapHrefToManifest(target);
        }
        next = kContent;
      } else if (NameEqualTo(name, EK_NCXSTR_NAVPOINT)) {
        // m_open holds the ancestors of the new point, so with a limit of 3 a point under two open
        // ones is still kept and one under three is not.
        if (m_open.size() < kEKMaxNavPointDepth) {
          NewPoint(attributes);
          next = kNavPoint;
        } else {
          ++m_nSequence;
          next = kDeepNavPoint;
        }
      }
      break;
    case kDeepNavPoint:
      // Still counted: a point's sequence numbers the file's navPoint tags.
      if (NameEqualTo(name, EK_NCXSTR_NAVPOINT)) {
        ++m_nSequence;
        next = kDeepNavPoint;
      }
      break;
    case kNavLabel:
      if (NameEqualTo(name, EK_NCXSTR_TEXT)) next = kText;
      break;
    default:
      break;
  }
  // Ignored elements push a state too, so each end tag pops exactly what its start tag pushed.
  // Children of an ignored element fall to the default case and stay ignored.
  m_states.push_back(next);
  return 0;
}

long CEKNCXParser::OnEndElement(const EK_XMLCHAR*) {
  const State top = m_states.back();
  if (m_states.size() > 1) m_states.pop_back();
  // A point moves to its parent, or to the book when none is open, only once its end tag arrives,
  // so its label, target and children are complete by then. Deep points never entered m_open and
  // must not pop it.
  if (top == kNavPoint && !m_open.empty()) {
    std::unique_ptr<__EKNCXPOINT> point = std::move(m_open.back());
    m_open.pop_back();
    if (m_open.empty()) {
      m_pBook->navPoints.push_back(std::move(point));
    } else {
      __EKNCXPOINT* parent = m_open.back().get();
      if (!parent->children) parent->children.reset(new std::vector<std::unique_ptr<__EKNCXPOINT>>());
      parent->children->push_back(std::move(point));
    }
  }
  // Nothing after the navMap is wanted, so reading ends there, or at the end of the root when it
  // held none.
  if (top == kNavMap || top == kNcx) RequestStop();
  return 0;
}

long CEKNCXParser::OnCharacter(const EK_XMLCHAR* text, int length) {
  if (m_states.back() != kText || m_open.empty() || length <= 0) return 0;
  // Appended rather than assigned, because an XML parser may hand over one run of text in several
  // calls.
  m_open.back()->label += CUnicodeString(std::wstring(text, static_cast<size_t>(length)).c_str());
  return 0;
}
