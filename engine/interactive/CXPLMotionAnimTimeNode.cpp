// The motion node: the operation's path is flattened once into vertices with their arc
// lengths; each tick turns progress into a distance, finds the piece of the path holding it
// and places the reference on that point, turned along the piece or by a fixed angle.
#include "engine/base/DKGeometry.h"
#include "engine/interactive/CXPLAnimTimeNode.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr double kShortest = 0.0001;  // a piece shorter than this has no direction

/// Points of the path flattened to within one millimetre, with the first index of each figure.
/// The step shrinks as the document unit grows, and every curve may give up to the device's
/// limit of pieces, so a path of many curves in a large unit would have millions of points.
/// It is flattened coarse to fine, each pass four times finer (about twice the points), and
/// refused at the first pass past the point cap, before a finer one is allocated.
bool FlattenPath(const CXPLGraphicRef* ref, const CUnicodeString& text, double mmPerUnit,
                 std::vector<__DK_POS>& points, std::vector<unsigned>& starts) {
  constexpr size_t kCap = CXPLMotionAnimTimeNode::kMaxPathPoints;
  if (text.IsEmpty() || !(mmPerUnit > 0)) return false;
  CXPLPath path;
  path.CopyParserContext(ref);
  if (path.InitFromAbbrData(text.GetBuffer()) != 0) return false;
  // Every command but a close gives at least one point.
  if (path.GetPathOpCount() > kCap) return false;
  std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem(1));
  if (!device) return false;
  std::unique_ptr<IDKOutputPath> flat(device->CreatePath(nullptr));
  if (!flat) return false;
  if (path.CreatePath(flat.get(), __DK_MATRIX()) != 0) return false;
  const double step = 1 / mmPerUnit;
  __DK_BOX box;
  const double extent =
      flat->GetBounds(&box, 0) ? std::max(box.x1 - box.x0, box.y1 - box.y0) : 0;
  int passes = 0;  // coarser passes before the one at the step
  for (double coarse = step * 4; coarse < extent && passes < 32; coarse *= 4) ++passes;
  for (; passes >= 0; --passes) {
    if (!flat->Subdivide(step * std::pow(4.0, passes), points, starts)) return false;
    if (points.size() > kCap) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<CXPLAnimTimeNode> CXPLAnimTimeNode::CreateMotionNode(CXPLGraphicRef* ref,
                                                                     CXPLMotionAnimationOp* op,
                                                                     const DK_CLOCKTIME& base) {
  if (!ref || !op || !ref->GetGraphicUnitObj()) return nullptr;
  std::unique_ptr<CXPLMotionAnimTimeNode> node(new (std::nothrow) CXPLMotionAnimTimeNode());
  if (!node || !node->Init(ref, op, base)) return nullptr;
  return node;
}

bool CXPLMotionAnimTimeNode::Init(CXPLGraphicRef* ref, CXPLMotionAnimationOp* op,
                                  const DK_CLOCKTIME& base) {
  if (!ref || !op) return false;
  const CXPLParserContext* context = ref->GetParserContext();
  const double unit = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  if (InitAnimInfo(op, base) != 0) return false;
  std::vector<__DK_POS> points;
  std::vector<unsigned> starts;
  if (!FlattenPath(ref, op->m_strPath, unit, points, starts)) return false;
  if (!InitVertexInfo(points, starts)) return false;
  m_nRotateType = op->m_nRotate;
  m_dRotateAngle = op->GetRotateAngle() * M_PI / 180;
  m_pTarget = ref;
  m_saved = ref->GetCTM();
  return true;
}

bool CXPLMotionAnimTimeNode::InitVertexInfo(const std::vector<__DK_POS>& points,
                                            const std::vector<unsigned>& starts) {
  if (points.empty() || starts.empty() || starts[0] != 0) return false;
  m_vertices.clear();
  double total = 0;
  for (size_t f = 0; f < starts.size(); ++f) {
    const size_t first = starts[f];
    const size_t last = f + 1 < starts.size() ? starts[f + 1] : points.size();
    for (size_t i = first; i < last && i < points.size(); ++i) {
      Vertex v;
      v.pos = points[i];
      v.segLength = i == first ? 0 : PosDistance(points[i - 1], points[i]);
      total += v.segLength;
      v.cumLength = total;
      m_vertices.push_back(v);
    }
  }
  m_dTotalLength = m_vertices.empty() ? 0 : m_vertices.back().cumLength;
  return true;
}

bool CXPLMotionAnimTimeNode::SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) {
  double p = 0;
  if (!m_pTarget || !Progress(segment, time, p)) return false;
  if (m_vertices.size() < 2) return false;
  const double distance = p * m_dTotalLength;
  auto found = std::lower_bound(
      m_vertices.begin(), m_vertices.end(), distance,
      [](const Vertex& v, double d) { return v.cumLength < d; });
  if (found == m_vertices.end()) return false;
  if (found == m_vertices.begin()) ++found;
  const Vertex& v = *found;
  const Vertex& w = *(found - 1);
  if (std::fabs(v.segLength) < kShortest) return false;

  const double dx = v.pos.x - w.pos.x, dy = v.pos.y - w.pos.y;
  double angle = m_dRotateAngle;
  if (m_nRotateType != 3) {
    angle = std::acos(std::clamp(dx / std::hypot(dx, dy), -1.0, 1.0));
    if (dy < 0) angle = -angle;
    if (m_nRotateType == 2) angle += M_PI;
  }
  const double f = (distance - (v.cumLength - v.segLength)) / v.segLength;
  __DK_MATRIX onPath;
  CalcMatrix(1, angle, 0, 1, w.pos.x + f * dx, w.pos.y + f * dy, onPath);
  if (m_bAdditive) m_saved = m_pTarget->GetCTM();
  __DK_MATRIX own = m_saved;
  own.e = own.f = 0;
  MatrixMulpy(onPath, own, m_pTarget->m_matrix);
  m_pTarget->OnTransformChanged();
  return true;
}

void CXPLMotionAnimTimeNode::Restore() {
  if (!m_pTarget) return;
  m_pTarget->m_matrix = m_saved;
  m_pTarget->OnTransformChanged();
}
