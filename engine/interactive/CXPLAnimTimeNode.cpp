// Time nodes: the timing model every node shares, the value nodes (interpolating, discrete
// and colour) and the table that decides which attribute of which unit an operation animates.
//
// A node reaches its attribute through a getter and a setter bound when it is made, so the
// node templates know nothing of the unit classes; the table below is the only place that
// names them. Names are matched without regard to case; a name that matches a row ends the
// search, whether or not the row has a node for the operation's kind.
#include "engine/interactive/CXPLAnimTimeNode.h"

#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"

#include <cmath>
#include <cwchar>

namespace {

constexpr double kAbsent = 0.0001;  // a clock value or count this close to 0 was not given

bool Absent(const DK_CLOCKTIME& t) {
  return !t.indefinite && t.time > -kAbsent && t.time < kAbsent;
}
bool Absent(const DK_REPEATCOUNT& c) {
  return !c.indefinite && c.count > -kAbsent && c.count < kAbsent;
}
DK_CLOCKTIME Indefinite() {
  DK_CLOCKTIME t;
  t.indefinite = true;
  return t;
}
DK_CLOCKTIME Finite(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}
/// The earlier of two times; indefinite is later than every finite time.
DK_CLOCKTIME Earlier(const DK_CLOCKTIME& a, const DK_CLOCKTIME& b) {
  if (a.indefinite) return b;
  if (b.indefinite) return a;
  return a.time <= b.time ? a : b;
}
const wchar_t* TextOf(const CUnicodeString& s) { return s.IsEmpty() ? nullptr : s.GetBuffer(); }

// ---- Values: parsing and the arithmetic of the interpolating nodes

bool ParseValue(const wchar_t* text, double& out) {
  out = Str2Double(text);
  return true;
}
bool ParseValue(const wchar_t* text, float& out) {
  out = static_cast<float>(Str2Double(text));
  return true;
}
bool ParseValue(const wchar_t* text, __DK_POS& out) { return Str2Pos(text, out) != nullptr; }
bool ParseValue(const wchar_t* text, bool& out) {
  out = Str2Bool(text);
  return true;
}
bool ParseValue(const wchar_t* text, __DK_COLOR& out) {
  __DK_COLOR color;
  color.type = 2;
  if (!Str2Color(text, color)) return false;
  out = color;
  return true;
}
bool ParseInt(const wchar_t* text, int& out) {
  out = Str2Int(text);
  return true;
}

struct Keyword {
  const wchar_t* text;
  int value;
};
template <size_t N>
bool ParseKeyword(const wchar_t* text, int& out, const Keyword (&table)[N]) {
  for (const Keyword& k : table) {
    if (wcscasecmp(text, k.text) == 0) {
      out = k.value;
      return true;
    }
  }
  return false;
}
bool ParseFillRule(const wchar_t* text, int& out) {
  static const Keyword kRules[] = {{L"NonZero", 1}, {L"Even-Odd", 2}};
  return ParseKeyword(text, out, kRules);
}
bool ParseShadingMap(const wchar_t* text, int& out) {
  static const Keyword kMaps[] = {{L"Direct", 0}, {L"Repeat", 1}, {L"Reflect", 2}};
  return ParseKeyword(text, out, kMaps);
}
bool ParseReflectMethod(const wchar_t* text, int& out) {
  static const Keyword kMethods[] = {
      {L"Normal", 0}, {L"Row", 1}, {L"Column", 2}, {L"RowAndColumn", 3}};
  return ParseKeyword(text, out, kMethods);
}

double Sum(double a, double b) { return a + b; }
float Sum(float a, float b) { return a + b; }
__DK_POS Sum(const __DK_POS& a, const __DK_POS& b) { return __DK_POS{a.x + b.x, a.y + b.y}; }
double Diff(double a, double b) { return a - b; }
float Diff(float a, float b) { return a - b; }
__DK_POS Diff(const __DK_POS& a, const __DK_POS& b) { return __DK_POS{a.x - b.x, a.y - b.y}; }
double Scaled(double v, double k) { return v * k; }
float Scaled(float v, double k) { return static_cast<float>(k * v); }
__DK_POS Scaled(const __DK_POS& v, double k) { return __DK_POS{v.x * k, v.y * k}; }

template <typename T, typename V>
struct Binding {
  V (*get)(T*);
  void (*set)(T*, const V&);
  void (*restore)(T*, const V&) = nullptr;  // null: set the remembered value
};

/// Factor that makes a To value arrive at the end of the active interval rather than at the
/// end of the first iteration; 1 when the interval is open or empty.
double ToScale(const DK_CLOCKTIME& begin, const DK_CLOCKTIME& duration, const DK_CLOCKTIME& end) {
  if (duration.indefinite || end.indefinite) return 1;  // a factor, not a result code
  const double span = end.time - begin.time;
  if (std::fabs(span) < kAbsent) return 1;  // a factor
  return duration.time / span;
}

/// A node bound to one attribute: remembers the attribute's value when made and writes it
/// back on Restore.
template <typename T, typename V>
class CXPLBoundAnimTimeNode : public CXPLAnimTimeNode {
 public:
  void Restore() override {
    if (!m_pTarget) return;
    if (m_binding.restore) {
      m_binding.restore(m_pTarget, m_base);
    } else {
      m_binding.set(m_pTarget, m_base);
    }
  }
  /// Keeps a target that only this node uses alive as long as the node.
  void Adopt(std::unique_ptr<T> target) { m_pOwned = std::move(target); }

 protected:
  /// Times the operation, then binds the attribute and reads its value.
  bool Bind(T* target, const CXPLBaseAnimationOp* op, const DK_CLOCKTIME& base,
            Binding<T, V> binding) {
    if (!target || !op || !binding.get || !binding.set) return false;
    if (InitAnimInfo(op, base) != 0) return false;
    m_pTarget = target;
    m_binding = binding;
    m_base = binding.get(target);
    return true;
  }
  bool Active(unsigned segment, const DK_CLOCKTIME& time, double& progress) const {
    return m_pTarget && Progress(segment, time, progress);
  }
  V Get() const { return m_binding.get(m_pTarget); }
  void Set(const V& value) const { m_binding.set(m_pTarget, value); }

  V m_base{};

 private:
  T* m_pTarget = nullptr;
  Binding<T, V> m_binding{};
  std::unique_ptr<T> m_pOwned;  // null when the target belongs to the document
};

/// Interpolates from a start value by a delta scaled by the progress.
template <typename T, typename V>
class CXPLSimpleAnimTimeNode : public CXPLBoundAnimTimeNode<T, V> {
  using Base = CXPLBoundAnimTimeNode<T, V>;

 public:
  bool Init(T* target, const CXPLBaseAnimationOp* op, const DK_CLOCKTIME& base,
            Binding<T, V> binding) {
    if (!Base::Bind(target, op, base, binding)) return false;
    if (const wchar_t* from = TextOf(op->m_strFrom)) {
      if (!ParseValue(from, m_from)) return false;
    } else {
      m_from = this->m_bAdditive ? V{} : this->m_base;
    }
    if (const wchar_t* to = TextOf(op->m_strTo)) {
      V value{};
      if (!ParseValue(to, value)) return false;
      m_delta = Scaled(Diff(value, m_from),
                       ToScale(this->GetBegin(), this->GetDuration(), this->GetEnd()));
      return true;
    }
    const wchar_t* by = TextOf(op->m_strBy);
    return by && ParseValue(by, m_delta);
  }
  bool SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) override {
    double p = 0;
    if (!Base::Active(segment, time, p)) return false;
    if (this->m_bAdditive) {
      this->m_base = Base::Get();
      Base::Set(Sum(Sum(this->m_base, m_from), Scaled(m_delta, p)));
    } else {
      Base::Set(Sum(m_from, Scaled(m_delta, p)));
    }
    return true;
  }

 private:
  V m_from{}, m_delta{};
};

/// Holds one value over the active interval.
template <typename T, typename V>
class CXPLSetAnimTimeNode : public CXPLBoundAnimTimeNode<T, V> {
  using Base = CXPLBoundAnimTimeNode<T, V>;

 public:
  bool Init(T* target, const CXPLBaseAnimationOp* op, const DK_CLOCKTIME& base,
            Binding<T, V> binding, bool (*parse)(const wchar_t*, V&)) {
    if (!Base::Bind(target, op, base, binding)) return false;
    const wchar_t* to = TextOf(op->m_strTo);
    return to && parse(to, m_to);
  }
  bool SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) override {
    double p = 0;
    if (!Base::Active(segment, time, p)) return false;
    Base::Set(m_to);
    return true;
  }

 private:
  V m_to{};
};

/// Runs a colour channel by channel from a start colour towards the To colour.
template <typename T>
class CXPLColorAnimTimeNode : public CXPLBoundAnimTimeNode<T, __DK_COLOR> {
  using Base = CXPLBoundAnimTimeNode<T, __DK_COLOR>;

 public:
  bool Init(T* target, const CXPLBaseAnimationOp* op, const DK_CLOCKTIME& base,
            Binding<T, __DK_COLOR> binding) {
    if (!Base::Bind(target, op, base, binding)) return false;
    if (const wchar_t* from = TextOf(op->m_strFrom)) {
      if (!ParseValue(from, m_from)) return false;
    } else {
      m_from = this->m_base;
    }
    // Colours have no sum of their own to add to.
    if (this->m_bAdditive) return false;
    __DK_COLOR to;
    const wchar_t* text = TextOf(op->m_strTo);
    if (!text || !ParseValue(text, to)) return false;
    m_delta = ColorSubtract(to, m_from);
    const double scale = ToScale(this->GetBegin(), this->GetDuration(), this->GetEnd());
    if (scale != 1) m_delta = ColorDiffScale(m_delta, scale);
    return true;
  }
  bool SetCurrentTime(unsigned segment, const DK_CLOCKTIME& time) override {
    double p = 0;
    if (!Base::Active(segment, time, p)) return false;
    Base::Set(ColorAdd(m_from, ColorDiffScale(m_delta, p)));
    return true;
  }

 private:
  __DK_COLOR m_from;
  __DK_ARGBCOLOR m_delta;
};

// ---- Node makers for one table row, by the operation's kind (0 simple, 1 set, 3 colour)

using NodePtr = std::unique_ptr<CXPLAnimTimeNode>;

struct Request {
  int kind;
  const CUnicodeString& name;
  CXPLAttrAnimationOp* op;
  const DK_CLOCKTIME& base;
  bool Is(const wchar_t* text) const { return name.CompareNoCase(text) == 0; }
};

template <typename Node, typename T, typename... Args>
NodePtr Made(std::unique_ptr<T> owned, T* target, Args&&... args) {
  auto node = std::make_unique<Node>();
  if (!node->Init(target, std::forward<Args>(args)...)) return nullptr;
  node->Adopt(std::move(owned));
  return node;
}

/// A number or point: interpolated or set. owned, when given, is the target itself.
template <typename T, typename V>
NodePtr Number(const Request& r, T* target, Binding<T, V> b, std::unique_ptr<T> owned = nullptr) {
  if (!target) return nullptr;
  if (r.kind == 0)
    return Made<CXPLSimpleAnimTimeNode<T, V>>(std::move(owned), target, r.op, r.base, b);
  if (r.kind == 1) {
    bool (*parse)(const wchar_t*, V&) = &ParseValue;
    return Made<CXPLSetAnimTimeNode<T, V>>(std::move(owned), target, r.op, r.base, b, parse);
  }
  return nullptr;
}
template <typename T, typename V>
NodePtr Number(const Request& r, T* target, V (*get)(T*), void (*set)(T*, const V&)) {
  return Number<T, V>(r, target, Binding<T, V>{get, set});
}

/// A flag or keyword: set operations only.
template <typename T, typename V>
NodePtr Discrete(const Request& r, T* target, V (*get)(T*), void (*set)(T*, const V&),
                 bool (*parse)(const wchar_t*, V&)) {
  if (!target || r.kind != 1) return nullptr;
  return Made<CXPLSetAnimTimeNode<T, V>>(std::unique_ptr<T>(), target, r.op, r.base,
                                         Binding<T, V>{get, set}, parse);
}

/// A colour: set, or run by a colour operation. owned, when given, is the target itself.
template <typename T>
NodePtr Colour(const Request& r, T* target, Binding<T, __DK_COLOR> b,
               std::unique_ptr<T> owned = nullptr) {
  if (!target) return nullptr;
  if (r.kind == 3) return Made<CXPLColorAnimTimeNode<T>>(std::move(owned), target, r.op, r.base, b);
  if (r.kind == 1) {
    bool (*parse)(const wchar_t*, __DK_COLOR&) = &ParseValue;
    return Made<CXPLSetAnimTimeNode<T, __DK_COLOR>>(std::move(owned), target, r.op, r.base, b,
                                                    parse);
  }
  return nullptr;
}

// Rows over a plain field of the unit, which its drawing reads directly.
template <typename T, typename V, V T::*F>
V GetField(T* t) {
  return t->*F;
}
template <typename T, typename V, V T::*F>
void SetField(T* t, const V& v) {
  t->*F = v;
}
template <typename T, typename V, V T::*F>
NodePtr NumberField(const Request& r, T* t) {
  return Number<T, V>(r, t, &GetField<T, V, F>, &SetField<T, V, F>);
}
template <typename T, typename V, V T::*F>
NodePtr DiscreteField(const Request& r, T* t, bool (*parse)(const wchar_t*, V&)) {
  return Discrete<T, V>(r, t, &GetField<T, V, F>, &SetField<T, V, F>, parse);
}
template <typename T, __DK_COLOR T::*F>
NodePtr ColourField(const Request& r, T* t) {
  return Colour<T>(r, t, Binding<T, __DK_COLOR>{&GetField<T, __DK_COLOR, F>,
                                                &SetField<T, __DK_COLOR, F>});
}

// ---- The attribute table

/// What a reference draws with while a node animates a value of its draw parameter: a
/// parameter of the node's own, based on the reference's, put in front of it for as long as
/// the node is applied. The document's parameter is never written: it is shared by every
/// reference and page that uses it (pages may be drawn at once), and a value written into it
/// would become its own, where it may have been inherited, and be saved with it.
class DrawParamOverlay {
 public:
  explicit DrawParamOverlay(CXPLGraphicRef* ref) : m_pRef(ref) {}
  /// The parameter the reference draws with now, with the values applied before this node's.
  const CXPLDrawParam& Current() const { return *m_pRef->m_pDrawParamObj; }
  /// The node's parameter, put in front; null when the base chain would grow too long.
  CXPLDrawParam* Front() {
    if (!m_bApplied) {
      CXPLDrawParam* under = m_pRef->m_pDrawParamObj;
      if (!under || !m_param.SetBaseDrawParam(under)) return nullptr;
      m_pUnder = under;
      m_pRef->m_pDrawParamObj = &m_param;
      m_bApplied = true;
    }
    return &m_param;
  }
  /// Puts back the parameter that was in front before; nodes are withdrawn in the reverse
  /// order of their application, as the time line restores them.
  void Withdraw() {
    if (!m_bApplied) return;
    if (m_pRef->m_pDrawParamObj == &m_param) m_pRef->m_pDrawParamObj = m_pUnder;
    m_bApplied = false;
  }

 private:
  CXPLGraphicRef* m_pRef;  // not owned
  CXPLDrawParam m_param;
  CXPLDrawParam* m_pUnder = nullptr;  // not owned
  bool m_bApplied = false;
};

template <typename V>
void Withdraw(DrawParamOverlay* o, const V&) {
  o->Withdraw();
}

/// The draw parameter's width and colours, shared by texts and paths.
NodePtr DrawParamRow(const Request& r, CXPLGraphicRef* ref) {
  using O = DrawParamOverlay;
  if (!ref->m_pDrawParamObj) return nullptr;
  auto overlay = std::make_unique<O>(ref);
  O* o = overlay.get();
  if (r.Is(L"Width"))
    return Number<O, double>(r, o,
                             {[](O* t) { return t->Current().GetLineWidth(false); },
                              [](O* t, const double& v) {
                                if (CXPLDrawParam* p = t->Front()) p->SetLineWidth(v);
                              },
                              &Withdraw<double>},
                             std::move(overlay));
  if (r.Is(L"FillColor"))
    return Colour<O>(r, o,
                     {[](O* t) { return t->Current().GetFillColor(); },
                      [](O* t, const __DK_COLOR& v) {
                        if (CXPLDrawParam* p = t->Front()) p->SetFillColor(v);
                      },
                      &Withdraw<__DK_COLOR>},
                     std::move(overlay));
  if (r.Is(L"StrokeColor"))
    return Colour<O>(r, o,
                     {[](O* t) { return t->Current().GetStrokeColor(); },
                      [](O* t, const __DK_COLOR& v) {
                        if (CXPLDrawParam* p = t->Front()) p->SetStrokeColor(v);
                      },
                      &Withdraw<__DK_COLOR>},
                     std::move(overlay));
  return nullptr;
}

NodePtr TextRow(const Request& r, CXPLText* t, CXPLGraphicRef* ref) {
  using T = CXPLText;
  if (r.Is(L"Size"))
    return Number<T, double>(
        r, t, [](T* u) { return u->GetFontSize(); },
        [](T* u, const double& v) { u->SetFontSize(v); });
  if (r.Is(L"HScale")) return NumberField<T, double, &T::m_dHScale>(r, t);
  if (r.Is(L"Stroke")) return DiscreteField<T, bool, &T::m_bStroke>(r, t, &ParseValue);
  if (r.Is(L"Fill")) return DiscreteField<T, bool, &T::m_bFill>(r, t, &ParseValue);
  if (r.Is(L"ReadDirection"))
    return Discrete<T, int>(
        r, t, [](T* u) { return static_cast<int>(u->GetReadDir()); },
        [](T* u, const int& v) { u->SetReadDir(v); }, &ParseInt);
  if (r.Is(L"CharDirection"))
    return Discrete<T, int>(
        r, t, [](T* u) { return static_cast<int>(u->GetCharDir()); },
        [](T* u, const int& v) { u->SetCharDir(v); }, &ParseInt);
  return DrawParamRow(r, ref);
}

NodePtr PathRow(const Request& r, CXPLPath* path, CXPLGraphicRef* ref) {
  using T = CXPLPath;
  if (r.Is(L"Stroke")) return DiscreteField<T, bool, &T::m_bStroke>(r, path, &ParseValue);
  if (r.Is(L"Fill")) return DiscreteField<T, bool, &T::m_bFill>(r, path, &ParseValue);
  if (r.Is(L"Rule")) return DiscreteField<T, int, &T::m_nFillRule>(r, path, &ParseFillRule);
  return DrawParamRow(r, ref);
}

NodePtr ImageRow(const Request& r, CXPLImage* image) {
  using T = CXPLImage;
  if (r.Is(L"UnitWidth")) return NumberField<T, double, &T::m_dUnitWidth>(r, image);
  if (r.Is(L"UnitHeight")) return NumberField<T, double, &T::m_dUnitHeight>(r, image);
  return nullptr;
}

NodePtr CompositeRow(const Request& r, CXPLCompositeGraphicUnit* unit) {
  using T = CXPLCompositeGraphicUnit;
  if (r.Is(L"Width")) return NumberField<T, double, &T::m_dWidth>(r, unit);
  if (r.Is(L"Height")) return NumberField<T, double, &T::m_dHeight>(r, unit);
  return nullptr;
}

NodePtr PatternRow(const Request& r, CXPLPattern* pattern) {
  using T = CXPLPattern;
  if (r.Is(L"Width")) return NumberField<T, double, &T::m_dWidth>(r, pattern);
  if (r.Is(L"Height")) return NumberField<T, double, &T::m_dHeight>(r, pattern);
  if (r.Is(L"ViewportOrg")) return NumberField<T, __DK_POS, &T::m_startPoint>(r, pattern);
  if (r.Is(L"XStep"))
    return Number<T, double>(
        r, pattern, [](T* u) { return u->GetXStep(); },
        [](T* u, const double& v) { u->SetXStep(v); });
  if (r.Is(L"YStep"))
    return Number<T, double>(
        r, pattern, [](T* u) { return u->GetYStep(); },
        [](T* u, const double& v) { u->SetYStep(v); });
  if (r.Is(L"ReflectMethod"))
    return Discrete<T, int>(
        r, pattern, [](T* u) { return static_cast<int>(u->GetReflectMethod()); },
        [](T* u, const int& v) { u->SetReflectMethod(v); }, &ParseReflectMethod);
  return nullptr;
}

NodePtr AxialRow(const Request& r, CXPLAxialShd* shd) {
  using T = CXPLAxialShd;
  if (r.Is(L"StartPoint")) return NumberField<T, __DK_POS, &T::m_startPoint>(r, shd);
  if (r.Is(L"EndPoint")) return NumberField<T, __DK_POS, &T::m_endPoint>(r, shd);
  if (r.Is(L"MapUnit")) return NumberField<T, double, &T::m_dMapUnit>(r, shd);
  if (r.Is(L"MapType")) return DiscreteField<T, int, &T::m_nMapType>(r, shd, &ParseShadingMap);
  if (r.Is(L"Extend")) return DiscreteField<T, int, &T::m_nExtend>(r, shd, &ParseInt);
  if (r.Is(L"StartColor")) return ColourField<T, &T::m_startColor>(r, shd);
  if (r.Is(L"EndColor")) return ColourField<T, &T::m_endColor>(r, shd);
  return nullptr;
}

// Records of a radial or triangle shading. A node is made only for a record that exists, and
// is bound to the record itself; the shading owns its records for its whole life.
template <typename R>
R* Record(const std::vector<std::unique_ptr<R>>& records, size_t i) {
  return i < records.size() ? records[i].get() : nullptr;
}

NodePtr EllipseRow(const Request& r, __XPL_SHDELLIPSE* e, int i) {
  using E = __XPL_SHDELLIPSE;
  if (!e) return nullptr;
  const wchar_t* const kNames[2][4] = {
      {L"Ellipse[0].Center", L"Ellipse[0].Radius", L"Ellipse[0].Extend", L"Ellipse[0].Color"},
      {L"Ellipse[1].Center", L"Ellipse[1].Radius", L"Ellipse[1].Extend", L"Ellipse[1].Color"}};
  if (r.Is(kNames[i][0])) return NumberField<E, __DK_POS, &E::m_center>(r, e);
  if (r.Is(kNames[i][1])) return NumberField<E, double, &E::m_dRadius>(r, e);
  if (r.Is(kNames[i][2])) return DiscreteField<E, bool, &E::m_bExtend>(r, e, &ParseValue);
  if (r.Is(kNames[i][3])) return ColourField<E, &E::m_color>(r, e);
  return nullptr;
}

NodePtr RadialRow(const Request& r, CXPLRadialShd* shd) {
  using T = CXPLRadialShd;
  if (r.Is(L"MapUnit")) return NumberField<T, double, &T::m_dMapUnit>(r, shd);
  if (r.Is(L"Eccentricity")) return NumberField<T, double, &T::m_dEccentricity>(r, shd);
  if (r.Is(L"Angle")) return NumberField<T, double, &T::m_dAngle>(r, shd);
  if (r.Is(L"MapType")) return DiscreteField<T, int, &T::m_nMapType>(r, shd, &ParseShadingMap);
  for (int i = 0; i < 2; ++i)
    if (NodePtr node = EllipseRow(r, Record(shd->m_pEllipses, i), i)) return node;
  return nullptr;
}

NodePtr TriangleRow(const Request& r, CXPLTriShd* shd) {
  using V = __XPL_SHDPOINT;
  const wchar_t* const kNames[3][2] = {{L"Point[0].Pos", L"Point[0].Color"},
                                       {L"Point[1].Pos", L"Point[1].Color"},
                                       {L"Point[2].Pos", L"Point[2].Color"}};
  for (int i = 0; i < 3; ++i) {
    V* vertex = Record(shd->m_pPoints, i);
    if (r.Is(kNames[i][0])) return NumberField<V, __DK_POS, &V::m_point>(r, vertex);
    if (r.Is(kNames[i][1])) return ColourField<V, &V::m_color>(r, vertex);
  }
  return nullptr;
}

/// The rows every unit has: opacity, the reference's offset and visibility.
NodePtr CommonRow(const Request& r, CXPLGraphicRef* ref, CXPLGraphicUnit* unit) {
  using U = CXPLGraphicUnit;
  using G = CXPLGraphicRef;
  if (r.Is(L"Alpha")) return NumberField<U, float, &U::m_fAlpha>(r, unit);
  if (r.Is(L"_Offset"))
    return Number<G, __DK_POS>(
        r, ref, [](G* g) { return g->GetAnimOffset(); },
        [](G* g, const __DK_POS& v) { g->SetAnimOffset(v); });
  if (r.Is(L"Invisible")) return DiscreteField<U, bool, &U::m_bInvisible>(r, unit, &ParseValue);
  return nullptr;
}

NodePtr UnitRow(const Request& r, CXPLGraphicRef* ref) {
  CXPLGraphicUnit* unit = ref->GetGraphicUnitObj();
  switch (unit->GetUnitType()) {
    case XEK_UNIT_TEXT:
      if (auto* t = dynamic_cast<CXPLText*>(unit)) return TextRow(r, t, ref);
      return nullptr;
    case XEK_UNIT_PATH:
      if (auto* p = dynamic_cast<CXPLPath*>(unit)) return PathRow(r, p, ref);
      return nullptr;
    case XEK_UNIT_IMAGE:
      if (auto* i = dynamic_cast<CXPLImage*>(unit)) return ImageRow(r, i);
      return nullptr;
    case XEK_UNIT_COMPOSITEGRAPHICUNIT:
      if (auto* c = dynamic_cast<CXPLCompositeGraphicUnit*>(unit)) return CompositeRow(r, c);
      return nullptr;
    case XEK_UNIT_PATTERN:
      if (auto* p = dynamic_cast<CXPLPattern*>(unit)) return PatternRow(r, p);
      return nullptr;
    case XEK_UNIT_SHADING:
      if (auto* a = dynamic_cast<CXPLAxialShd*>(unit)) return AxialRow(r, a);
      if (auto* s = dynamic_cast<CXPLRadialShd*>(unit)) return RadialRow(r, s);
      if (auto* t = dynamic_cast<CXPLTriShd*>(unit)) return TriangleRow(r, t);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

// ---- The base: timing and activity

long CXPLAnimTimeNode::InitAnimInfo(const CXPLBaseAnimationOp* op, const DK_CLOCKTIME& base) {
  if (!op) return DKR_FAILED;
  DK_CLOCKTIME begin = op->m_begin;
  DK_CLOCKTIME duration, end;
  if (Absent(op->m_duration)) {
    if (Absent(op->m_end)) return DKR_FAILED;
    duration = end = op->m_end;
  } else {
    duration = op->m_duration;
    end = Indefinite();
    bool bounded = false;
    if (!Absent(op->m_repeatDuration)) {
      const DK_CLOCKTIME candidate = begin.indefinite || op->m_repeatDuration.indefinite
                                         ? Indefinite()
                                         : Finite(begin.time + op->m_repeatDuration.time);
      end = Earlier(end, candidate);
      bounded = true;
    }
    if (!Absent(op->m_repeatCount)) {
      const DK_CLOCKTIME candidate =
          duration.indefinite || op->m_repeatCount.indefinite || begin.indefinite
              ? Indefinite()
              : Finite(duration.time * op->m_repeatCount.count + begin.time);
      end = Earlier(end, candidate);
      bounded = true;
    }
    // A Duration alone never ends: such an operation animates nothing.
    if (Absent(op->m_end)) {
      if (!bounded) return DKR_FAILED;
    } else {
      end = Earlier(end, op->m_end);
    }
  }
  if (begin.indefinite) return DKR_FAILED;
  if (!end.indefinite && end.time <= begin.time) return DKR_FAILED;
  if (!duration.indefinite && duration.time <= 0) return DKR_FAILED;
  m_begin = base.indefinite ? Indefinite() : Finite(begin.time + base.time);
  m_end = end.indefinite || base.indefinite ? Indefinite() : Finite(end.time + base.time);
  m_duration = duration;
  m_bFreeze = op->m_nFill == 1;
  m_bAdditive = op->m_nAdditive == 1;
  m_bAccumulate = op->m_nAccumulate == 1;
  return DKR_OK;
}

bool CXPLAnimTimeNode::Progress(unsigned segment, const DK_CLOCKTIME& time,
                                double& progress) const {
  if (segment < m_nSegment) return false;
  DK_CLOCKTIME t = time;
  if (segment > m_nSegment) {
    if (!m_bFreeze) return false;
    t = m_end;
  } else {
    if (!t.indefinite && (m_begin.indefinite || t.time < m_begin.time)) return false;
    if (!m_end.indefinite && (t.indefinite || t.time > m_end.time)) {
      if (!m_bFreeze) return false;
      t = m_end;
    }
  }
  const double now = t.indefinite ? 0 : t.time;
  const double begin = m_begin.indefinite ? 0 : m_begin.time;
  const double duration = m_duration.indefinite ? 0 : m_duration.time;
  // An open simple duration gives no position inside an iteration: nothing is written.
  if (!(duration > 0)) return false;
  double p = (now - begin) / duration;
  if (!std::isfinite(p) || p < 0) return false;
  if (!m_bAccumulate && p > 0) {
    p -= std::floor(p);
    if (p == 0) p = 1;
  }
  progress = p;
  return true;
}

std::unique_ptr<CXPLAnimTimeNode> CXPLAnimTimeNode::Create(unsigned segment, CXPLGraphicRef* ref,
                                                           CXPLBaseAnimationOp* op,
                                                           const DK_CLOCKTIME& base) {
  if (!ref || !op) return nullptr;
  std::unique_ptr<CXPLAnimTimeNode> node;
  switch (op->GetAnimOpType()) {
    case XPL_ANIMOP_SIMPLE:
    case XPL_ANIMOP_SET:
    case XPL_ANIMOP_COLOR:
      node = CreateSimpleNode(ref, static_cast<CXPLAttrAnimationOp*>(op), base);
      break;
    case XPL_ANIMOP_MOTION:
      node = CreateMotionNode(ref, static_cast<CXPLMotionAnimationOp*>(op), base);
      break;
    default:
      break;
  }
  if (!node) return nullptr;
  node->m_pOp = op;
  node->m_nSegment = segment;
  node->m_pRef = ref;
  return node;
}

std::unique_ptr<CXPLAnimTimeNode> CXPLAnimTimeNode::CreateSimpleNode(CXPLGraphicRef* ref,
                                                                     CXPLAttrAnimationOp* op,
                                                                     const DK_CLOCKTIME& base) {
  if (!ref || !op || !ref->GetGraphicUnitObj() || op->m_strAttrName.IsEmpty()) return nullptr;
  const Request request{op->GetAnimOpType(), op->m_strAttrName, op, base};
  if (NodePtr node = CommonRow(request, ref, ref->GetGraphicUnitObj())) return node;
  return UnitRow(request, ref);
}
