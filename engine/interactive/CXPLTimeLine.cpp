// The time line: collecting time nodes into segments, applying a point of time, drawing the
// animated references and the range queries; and what the page reaches it by.
//
// Segments and start times come from the triggers alone: "Parallel" starts an animation with
// the one before it, "Sequence" when the nodes made since the last parallel start have ended,
// "Click" opens a new segment whose clock starts at 0 (unless it is the very first animation,
// which then only makes the first segment wait for a click).
#include "engine/interactive/CXPLAnimTimeNode.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <map>
#include <set>

namespace {

// The attribute names by code (code = index + 1); several codes share a name.
const wchar_t* const kAttrNames[] = {
    L"_Offset", L"Alpha", L"Size", L"HScale", L"Width", L"Width", L"MapUnit", L"StartPoint",
    L"EndPoint", L"MapUnit", L"Eccentricity", L"Angle", L"Ellipse[0].Center",
    L"Ellipse[1].Center", L"Ellipse[0].Radius", L"Ellipse[1].Radius", L"Point[0].Pos",
    L"Point[1].Pos", L"Point[2].Pos", L"Width", L"Height", L"ViewportOrg", L"XStep", L"YStep",
    L"UnitWidth", L"UnitHeight", L"Width", L"Height",
    // colours
    L"FillColor", L"StrokeColor", L"FillColor", L"StrokeColor", L"StartColor", L"EndColor",
    L"Ellipse[0].Color", L"Ellipse[1].Color", L"Point[0].Color", L"Point[1].Color",
    L"Point[2].Color",
    // flags and keywords
    L"Invisible", L"Stroke", L"Fill", L"ReadDirection", L"CharDirection", L"Stroke", L"Fill",
    L"Rule", L"MapType", L"Extend", L"MapType", L"Ellipse[0].Extend", L"Ellipse[1].Extend",
    L"ReflectMethod"};
static_assert(sizeof(kAttrNames) / sizeof(kAttrNames[0]) == 53, "one name per code");

DK_CLOCKTIME Zero() { return DK_CLOCKTIME(); }

/// Whether a is later than b; indefinite is later than every finite time.
bool Later(const DK_CLOCKTIME& a, const DK_CLOCKTIME& b) {
  if (b.indefinite) return false;
  return a.indefinite || a.time > b.time;
}

/// The page's bound references by id (the first of an id wins) and in drawing order.
struct PageRefs {
  std::map<long, CXPLGraphicRef*> byID;
  std::map<const CXPLGraphicRef*, size_t> order;
};

PageRefs CollectPageRefs(CXPLObject* parent) {
  PageRefs refs;
  auto* page = dynamic_cast<CXPLPage*>(parent);
  if (!page || !page->m_pContent) return refs;
  // The content, not the page, is walked: the page may be raising its level right now.
  std::unique_ptr<CXPLGREnumerator> walk = page->m_pContent->GetGREnumerator();
  while (walk && walk->MoveNext()) {
    CXPLGraphicRef* ref = walk->Current();
    if (!ref) continue;
    refs.order.emplace(ref, refs.order.size());
    if (ref->GetID() >= 1) refs.byID.emplace(ref->GetID(), ref);
  }
  for (auto it = refs.byID.begin(); it != refs.byID.end();) {
    it = it->second->GetGraphicUnitObj() ? std::next(it) : refs.byID.erase(it);
  }
  return refs;
}

}  // namespace

int CXPLAttrAnimationOp::GetAttrName() const {
  int first = 1, last = 53;
  switch (GetAnimOpType()) {
    case XPL_ANIMOP_SIMPLE: last = 28; break;
    case XPL_ANIMOP_COLOR: first = 29, last = 39; break;
    case XPL_ANIMOP_SET: break;
    default: return 0;
  }
  if (m_strAttrName.IsEmpty()) return 0;
  for (int code = first; code <= last; ++code)
    if (std::wcscmp(m_strAttrName.GetBuffer(), kAttrNames[code - 1]) == 0) return code;
  return 0;
}

CXPLTimeLine::CXPLTimeLine() = default;

CXPLTimeLine::~CXPLTimeLine() {
  // The references belong to the page's content, which may be gone already: no flag is
  // cleared and nothing is restored here.
  m_nodes.clear();
  m_pAnimations.clear();
}

void CXPLTimeLine::Clear() {
  m_segments.clear();
  // A node still applied may have a reference drawing through a parameter the node owns.
  for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) (*it)->Restore();
  m_active.clear();
  for (CXPLGraphicRef* ref : m_animated) ref->m_bAnimated = false;
  m_animated.clear();
  m_nodes.clear();
}

void CXPLTimeLine::Init() {
  if (!m_bDirty) return;
  Clear();
  m_bDirty = false;
  CollectTimeNodes();
}

void CXPLTimeLine::CollectTimeNodes() {
  if (m_pAnimations.empty()) return;
  const PageRefs refs = CollectPageRefs(GetParent());
  CXPLParserLogger* logger = GetLogger();
  const unsigned long id = static_cast<unsigned long>(GetID());
  DK_CLOCKTIME base = Zero(), latest = Zero();
  unsigned segment = 0;
  std::set<CXPLGraphicRef*> animated;
  for (const std::unique_ptr<CXPLAnimation>& item : m_pAnimations) {
    CXPLAnimation* animation = item.get();
    if (!animation) continue;
    const DK_ANIMTRIGGER_TYPE trigger = animation->GetTrigger();
    bool justMade = false;
    if (m_segments.empty()) {
      SegInfo first;
      first.startsOnClick = trigger == 1 ? 1 : 0;
      m_segments.push_back(first);
      justMade = true;
    }
    if (trigger == 3) {
      latest = base;
    } else if (trigger == 2) {
      base = latest;
    } else if (trigger == 1) {
      if (!justMade) {
        SegInfo next;
        next.startsOnClick = 1;
        m_segments.push_back(next);
        base = latest = Zero();
        ++segment;
      }
    } else {
      continue;
    }

    std::vector<CXPLGraphicRef*> targets;
    for (unsigned i = 0; i < animation->GetRefIDCount(); ++i) {
      const long refID = animation->GetRefIDByIndex(i);
      if (refID == 0) continue;
      auto found = refs.byID.find(refID);
      if (found == refs.byID.end()) continue;
      animated.insert(found->second);
      targets.push_back(found->second);
    }
    if (targets.empty()) {
      if (logger) logger->AddError(XPLR_ANIM_NOGREF, id);
      continue;
    }

    for (unsigned k = 0; k < animation->GetAnimationOpCount(); ++k) {
      CXPLBaseAnimationOp* op = animation->GetAnimationOpByIndex(k);
      for (CXPLGraphicRef* target : targets) {
        std::unique_ptr<CXPLAnimTimeNode> node =
            CXPLAnimTimeNode::Create(segment, target, op, base);
        if (!node) {
          if (logger) logger->AddError(XPLR_ANIM_BADOP, id);
          continue;
        }
        if (!latest.indefinite && Later(node->GetEnd(), latest)) latest = node->GetEnd();
        m_nodes.push_back(std::move(node));
      }
    }
    SegInfo& last = m_segments.back();
    if (!last.endIndefinite) {
      if (latest.indefinite) {
        last.end = 0;
        last.endIndefinite = true;
      } else if (latest.time > last.end) {
        last.end = latest.time;
      }
    }
  }
  // Drawn in page order, so animated references keep their stacking.
  std::vector<std::pair<size_t, CXPLGraphicRef*>> ordered;
  for (CXPLGraphicRef* ref : animated) ordered.emplace_back(refs.order.at(ref), ref);
  std::sort(ordered.begin(), ordered.end());
  for (const auto& entry : ordered) {
    entry.second->m_bAnimated = true;
    m_animated.push_back(entry.second);
  }
}

unsigned CXPLTimeLine::GetSegmentCount() {
  Init();
  return static_cast<unsigned>(m_segments.size());
}

long CXPLTimeLine::GetSegmentInfo(unsigned index, __XEK_TIMELINESEGINFO& info) {
  Init();
  if (index >= m_segments.size()) return DKR_INVALIDARG;
  const SegInfo& seg = m_segments[index];
  info.startsOnClick = seg.startsOnClick;
  info.end = seg.end;
  info.endIndefinite = seg.endIndefinite;
  return DKR_OK;
}

long CXPLTimeLine::SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) {
  Init();
  if (segment >= m_segments.size()) return DKR_INVALIDARG;
  if (!m_active.empty()) return DKR_FAILED;
  for (const auto& node : m_nodes)
    if (node->SetCurrentTime(segment, time)) m_active.push_back(node.get());
  return DKR_OK;
}

void CXPLTimeLine::Restore() {
  Init();
  for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) (*it)->Restore();
  m_active.clear();
}

void CXPLTimeLine::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                        const CXPLGraphicRefList* hidden) {
  Init();
  CXPLGRefAutoClipper clipper(device, matrix);
  for (CXPLGraphicRef* ref : m_animated) {
    if (hidden && hidden->IsInList(ref, device)) continue;
    ref->Draw(device, matrix, clipper, nullptr);
  }
}

long CXPLTimeLine::GetAnimationOpTimeRange(const CXPLBaseAnimationOp* first,
                                           const CXPLBaseAnimationOp* last,
                                           __DK_ANIMRENDERINFO& from,
                                           __DK_ANIMRENDERINFO& to) const {
  if (!first || !last) return DKR_FAILED;
  size_t i = 0;
  while (i < m_nodes.size() && m_nodes[i]->GetOperation() != first) ++i;
  if (i == m_nodes.size()) return DKR_FAILED;
  from.segment = to.segment = m_nodes[i]->GetSegment();
  from.time = to.time = m_nodes[i]->GetBegin();
  for (; i < m_nodes.size(); ++i) {
    const CXPLAnimTimeNode& node = *m_nodes[i];
    if (to.segment < node.GetSegment()) {
      to.segment = node.GetSegment();
      to.time = node.GetEnd();
    } else if (Later(node.GetEnd(), to.time)) {
      to.time = node.GetEnd();
    }
    if (node.GetOperation() == last) return DKR_OK;
  }
  return DKR_FAILED;
}

long CXPLTimeLine::GetTimeRange(__DK_ANIMRENDERINFO& from, __DK_ANIMRENDERINFO& to) {
  Init();
  const unsigned count = GetAnimationCount();
  const CXPLAnimation* head = GetAnimationByIndex(0);
  const CXPLAnimation* tail = count ? GetAnimationByIndex(count - 1) : nullptr;
  const CXPLBaseAnimationOp* first = head ? head->GetAnimationOpByIndex(0) : nullptr;
  const CXPLBaseAnimationOp* last =
      tail && tail->GetAnimationOpCount()
          ? tail->GetAnimationOpByIndex(tail->GetAnimationOpCount() - 1)
          : nullptr;
  return GetAnimationOpTimeRange(first, last, from, to);
}

long CXPLTimeLine::GetAnimationTimeRange(IXEKAnimation* animation, __DK_ANIMRENDERINFO& from,
                                         __DK_ANIMRENDERINFO& to) {
  if (!animation) return DKR_INVALIDARG;
  Init();
  const unsigned n = animation->GetAnimationOpCount();
  if (n == 0) return DKR_FAILED;
  // The nodes know the operation objects behind the interfaces.
  auto object = [](IXEKBaseAnimationOp* op) {
    return op ? dynamic_cast<CXPLBaseAnimationOp*>(
                    static_cast<CXPLObject*>(op->QueryInterface(XEK_IID_OBJECT)))
              : nullptr;
  };
  return GetAnimationOpTimeRange(object(animation->GetAnimationOpByIndex(0)),
                                 object(animation->GetAnimationOpByIndex(n - 1)), from, to);
}

// ---- What the page reaches the time line by

namespace xpl_interactive {
void XPLInitTimeLine(CXPLTimeLine* timeLine) {
  if (timeLine) timeLine->Init();
}

long XPLDrawTimeLineAt(CXPLTimeLine* timeLine, unsigned segment, const DK_CLOCKTIME& time,
                       ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                       const CXPLGraphicRefList* hidden) {
  if (!timeLine) return DKR_OK;
  const long rc = timeLine->SetCurrentTime(segment, time);
  timeLine->Draw(device, matrix, hidden);
  timeLine->Restore();
  return rc;
}
}  // namespace xpl_interactive
