// CXPLAnimTimeNode: one animation operation applied to one graphic reference, placed on the
// clock of one time-line segment. A node binds itself to one attribute (of the reference, the
// unit it places, or the draw parameter it uses), remembers its value when made, writes the
// animated value when the clock is set and the remembered one on Restore. A draw parameter is
// shared and inherits along its bases, so its values are written into a parameter of the
// node's own that the reference draws through until Restore, never into the shared one.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKValueText.h"

#include <memory>
#include <vector>

class CXPLAttrAnimationOp;
class CXPLBaseAnimationOp;
class CXPLGraphicRef;
class CXPLMotionAnimationOp;

class CXPLAnimTimeNode {
 public:
  virtual ~CXPLAnimTimeNode() = default;

  /// A node for the operation on the reference, its interval shifted by base (where its
  /// animation starts on the segment clock); null when the pair animates nothing.
  static std::unique_ptr<CXPLAnimTimeNode> Create(unsigned segment, CXPLGraphicRef* ref,
                                                  CXPLBaseAnimationOp* op,
                                                  const DK_CLOCKTIME& base);
  /// Attribute operations (simple, set, colour): the node the attribute table gives.
  static std::unique_ptr<CXPLAnimTimeNode> CreateSimpleNode(CXPLGraphicRef* ref,
                                                            CXPLAttrAnimationOp* op,
                                                            const DK_CLOCKTIME& base);
  static std::unique_ptr<CXPLAnimTimeNode> CreateMotionNode(CXPLGraphicRef* ref,
                                                            CXPLMotionAnimationOp* op,
                                                            const DK_CLOCKTIME& base);

  /// Writes the value for the time of the segment; false when the node writes nothing.
  virtual bool SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) = 0;
  /// Writes back the value remembered when the node was made.
  virtual void Restore() = 0;

  /// The timing model: 0, or DKR_FAILED when the operation's timing gives no usable interval.
  long InitAnimInfo(const CXPLBaseAnimationOp* op, const DK_CLOCKTIME& base);

  CXPLBaseAnimationOp* GetOperation() const { return m_pOp; }
  unsigned GetSegment() const { return m_nSegment; }
  CXPLGraphicRef* GetGraphicRef() const { return m_pRef; }
  const DK_CLOCKTIME& GetBegin() const { return m_begin; }
  const DK_CLOCKTIME& GetDuration() const { return m_duration; }
  const DK_CLOCKTIME& GetEnd() const { return m_end; }

 protected:
  /// The activity rules: false when the node is not active at the time, else the progress
  /// through the current iteration (the end of an iteration counts as 1, not 0).
  bool Progress(unsigned segment, const DK_CLOCKTIME& time, double& progress) const;

  bool m_bFreeze = false;
  bool m_bAdditive = false;
  bool m_bAccumulate = false;

 private:
  CXPLBaseAnimationOp* m_pOp = nullptr;  // not owned
  unsigned m_nSegment = 0;
  CXPLGraphicRef* m_pRef = nullptr;  // not owned
  DK_CLOCKTIME m_begin;
  DK_CLOCKTIME m_duration;
  DK_CLOCKTIME m_end;
};

/// Moves a reference along a path: the reference's matrix becomes a turn and a shift onto
/// the point reached, followed by the reference's own scale, rotation and skew.
class CXPLMotionAnimTimeNode : public CXPLAnimTimeNode {
 public:
  struct Vertex {
    __DK_POS pos;
    double segLength = 0;  // from the vertex before; 0 for a figure's first
    double cumLength = 0;  // along the whole path up to here; gaps between figures add nothing
  };
  /// Most points a flattened path may have (at one point a millimetre, a path 100 m long); a
  /// node whose path gives more is refused.
  static constexpr size_t kMaxPathPoints = 100000;

  bool Init(CXPLGraphicRef* ref, CXPLMotionAnimationOp* op, const DK_CLOCKTIME& base);
  /// Builds the vertex list from flattened points and the index of each figure's first point;
  /// false without points or figures, or when the first figure does not start at 0.
  bool InitVertexInfo(const std::vector<__DK_POS>& points, const std::vector<unsigned>& starts);
  bool SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) override;
  void Restore() override;

  const std::vector<Vertex>& GetVertices() const { return m_vertices; }
  double GetTotalLength() const { return m_dTotalLength; }

 private:
  CXPLGraphicRef* m_pTarget = nullptr;  // not owned
  __DK_MATRIX m_saved;
  int m_nRotateType = 3;  // 1 follow the path, 2 follow it turned round, 3 fixed
  double m_dRotateAngle = 0;  // radians
  std::vector<Vertex> m_vertices;
  double m_dTotalLength = 0;
};
