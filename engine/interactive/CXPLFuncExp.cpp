// Evaluation of the expression language over lanes.
//
// Every value is a vector of lanes of one type. Conditionals never branch the whole run: "if"
// and "cond" split the lanes of the current mask by the condition and evaluate each branch
// only under its own mask, so their branch operands stay pending until asked for. When no
// mask is in force and every lane agrees, no mask is made and only one branch runs.
//
// Document content runs here on the drawing path, so nothing may trap: integer division and
// remainder by zero (and INT_MIN / -1) give the lane 0, conversions from real saturate, the
// caller's step budget bounds the work and call cycles are refused before any run.
#include "engine/interactive/CXPLFuncExp.h"

#include "engine/interactive/CXPLBasicFuncManager.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <limits>

namespace {

// Calls nest no deeper than this: cycles are refused at post-parse, this bounds long chains.
constexpr unsigned kMaxCallDepth = 32;

// A null mask means every lane is active, so callers hand over the mask pointer as it is and need
// no separate path for the unmasked run.
inline bool On(const uint8_t* mask, size_t i) { return !mask || mask[i]; }

// Gives null for no mask, which On reads as all lanes. The masks GetConditionVar hands out with
// success have their lanes allocated, so null bytes can't come from one of them.
const uint8_t* MaskBytes(const __XPLFUNCVAR* mask) {
  return mask ? static_cast<const uint8_t*>(mask->data) : nullptr;
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined in C++. In range the cast drops the fraction: -2.7 gives -2, 3e9 gives 2147483647, NaN
// gives 0.
int32_t SaturateInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Both integer types keep int32_t lanes; they differ only in whether a real operation may turn the
// value real.
bool IsInt(XPL_FUNCARG_TYPE t) { return t == XPL_FUNCARG_INT || t == XPL_FUNCARG_ADAPTINT; }

// Reads the lanes of a produced value whatever its type.
struct Lanes {
  XPL_FUNCARG_TYPE type;
  const void* p;
  explicit Lanes(const __XPLFUNCVAR* v) : type(v->data ? v->type : XPL_FUNCARG_NONE), p(v->data) {}
  double D(size_t i) const {
    switch (type) {
      case XPL_FUNCARG_BOOL: return static_cast<const uint8_t*>(p)[i];
      case XPL_FUNCARG_INT:
      case XPL_FUNCARG_ADAPTINT: return static_cast<const int32_t*>(p)[i];
      case XPL_FUNCARG_REAL: return static_cast<const double*>(p)[i];
      default: return 0;
    }
  }
  // Real lanes go through SaturateInt here, so integer and boolean targets never meet an undefined
  // conversion.
  int32_t I(size_t i) const {
    switch (type) {
      case XPL_FUNCARG_BOOL: return static_cast<const uint8_t*>(p)[i];
      case XPL_FUNCARG_INT:
      case XPL_FUNCARG_ADAPTINT: return static_cast<const int32_t*>(p)[i];
      case XPL_FUNCARG_REAL: return SaturateInt(static_cast<const double*>(p)[i]);
      default: return 0;
    }
  }
};

long Produce(__XPLFUNCARGEX& ctx, __XPLFUNCVAR* v, XPL_FUNCARG_TYPE want);

// Writes lane i of dst (already typed and with lanes) from src.
void CopyLanes(__XPLFUNCVAR* dst, const __XPLFUNCVAR* src, const uint8_t* mask, size_t n) {
  // The reader converts lane by lane, so the target's type decides the result: an adapting 3
  // copied into a real target is stored as 3.0. Lanes outside the mask keep what they held.
  const Lanes s(src);
  switch (dst->type) {
    case XPL_FUNCARG_BOOL: {
      auto* out = static_cast<uint8_t*>(dst->data);
      for (size_t i = 0; i < n; ++i)
        if (On(mask, i)) out[i] = static_cast<uint8_t>(s.I(i) != 0);
      break;
    }
    case XPL_FUNCARG_INT:
    case XPL_FUNCARG_ADAPTINT: {
      auto* out = static_cast<int32_t*>(dst->data);
      for (size_t i = 0; i < n; ++i)
        if (On(mask, i)) out[i] = s.I(i);
      break;
    }
    case XPL_FUNCARG_REAL: {
      auto* out = static_cast<double*>(dst->data);
      for (size_t i = 0; i < n; ++i)
        if (On(mask, i)) out[i] = s.D(i);
      break;
    }
    default: break;
  }
}

// The value must already have lanes if it has a type; an untyped value is left alone. Only lanes
// under the mask are cleared.
void ZeroLanes(__XPLFUNCVAR* v, const uint8_t* mask, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!On(mask, i)) continue;
    switch (v->type) {
      case XPL_FUNCARG_BOOL: static_cast<uint8_t*>(v->data)[i] = 0; break;
      case XPL_FUNCARG_INT:
      case XPL_FUNCARG_ADAPTINT: static_cast<int32_t*>(v->data)[i] = 0; break;
      case XPL_FUNCARG_REAL: static_cast<double*>(v->data)[i] = 0; break;
      default: break;
    }
  }
}

// Copies src into dst under the mask: equal types, an untyped target (which takes the
// source's type) or an adapting integer source into an integer or real target.
long CopyValue(CXPLFuncArg& a, __XPLFUNCVAR* dst, __XPLFUNCVAR* src, const __XPLFUNCVAR* mask) {
  // A null target (value not wanted) or a source that ended up without a value is no error: the
  // target keeps its type and lanes.
  if (!dst || src->type == XPL_FUNCARG_NONE || !src->data) return 0;
  if (dst->type == XPL_FUNCARG_NONE) {
    dst->type = src->type;
  } else if (dst->type != src->type &&
             !(src->type == XPL_FUNCARG_ADAPTINT &&
               (dst->type == XPL_FUNCARG_INT || dst->type == XPL_FUNCARG_REAL))) {
    // A plain integer source is refused for a real target, although an adapting one is accepted;
    // the two types must not be merged when changing this test.
    return XPLR_FUNC_COPY_TYPE;
  }
  // For a target typed just now this makes zeroed lanes, so lanes outside the mask read 0 until
  // another branch writes them.
  if (!a.EnsureLanes(dst)) return DKR_OUTOFMEMORY;
  CopyLanes(dst, src, MaskBytes(mask), a.GetLaneCount());
  return 0;
}

// An adapting integer turns real in its own storage (8 bytes a lane), from the top down so
// that no integer is overwritten before it is read.
void AdaptToReal(__XPLFUNCVAR* v, size_t n) {
  if (v->data) {
    auto* ints = static_cast<int32_t*>(v->data);
    auto* reals = static_cast<double*>(v->data);
    // With two lanes, reals[1] covers bytes 8 to 15 and touches no integer; reals[0] then covers
    // bytes 0 to 7, where both integers lay and have been read. Lane 0 overlaps its own integer,
    // hence the copy in x.
    for (size_t i = n; i-- > 0;) {
      const int32_t x = ints[i];
      reals[i] = x;
    }
  }
  v->type = XPL_FUNCARG_REAL;
}

// Gives a value its lanes: an untyped value takes the wanted type (zero lanes), a literal
// writes itself into every lane, a pending expression is evaluated with the wanted type, an
// adapting integer asked to be real turns real; any other value keeps its type.
long Produce(__XPLFUNCARGEX& ctx, __XPLFUNCVAR* v, XPL_FUNCARG_TYPE want) {
  CXPLFuncArg& a = *ctx.args;
  const size_t n = a.GetLaneCount();
  if (v->type == XPL_FUNCARG_PENDING) {
    const CXPLFuncExp* exp = v->source->value.exp;
    // The source and the pending type are cleared before the run, so the expression is evaluated
    // once and later calls treat the value as an ordinary one.
    v->source = nullptr;
    v->type = want == XPL_FUNCARG_PENDING ? XPL_FUNCARG_NONE : want;
    // The run uses the mask in ctx, so a branch operand is computed only for the lanes that take
    // that branch. It may return 0 and still leave v untyped, which CopyValue accepts.
    const long rc = exp->Run(ctx, v);
    return rc == DKR_FAILED ? XPLR_FUNC_RUN_NESTED : rc;
  }
  if (v->source) {  // a literal on first use
    const __XPLEXPARG& s = *v->source;
    // Cleared so that the literal is written once; a second call must not overwrite lanes that
    // have been changed or converted since.
    v->source = nullptr;
    // Changing the type before any lane exists lets an integer literal be written as real at once,
    // without AdaptToReal; the fill below then takes its number from value.i.
    if (v->type == XPL_FUNCARG_ADAPTINT && want == XPL_FUNCARG_REAL) v->type = XPL_FUNCARG_REAL;
    if (!a.EnsureLanes(v)) return DKR_OUTOFMEMORY;
    if (v->type == XPL_FUNCARG_BOOL) {
      std::memset(v->data, s.value.b ? 1 : 0, n);
    } else if (IsInt(v->type)) {
      auto* out = static_cast<int32_t*>(v->data);
      for (size_t i = 0; i < n; ++i) out[i] = s.value.i;
    } else {
      const double d = s.kind == __XPLEXPARG::INT ? s.value.i : s.value.d;
      auto* out = static_cast<double*>(v->data);
      for (size_t i = 0; i < n; ++i) out[i] = d;
    }
    return 0;
  }
  if (v->type == XPL_FUNCARG_NONE) {
    // With no type known on either side there is nothing to allocate: the value stays untyped
    // without lanes, and the call still succeeds.
    if (want == XPL_FUNCARG_NONE || want == XPL_FUNCARG_PENDING) return 0;
    v->type = want;
  }
  if (!a.EnsureLanes(v)) return DKR_OUTOFMEMORY;
  // In-place widening relies on the 8 bytes a lane that EnsureLanes allocates. External lanes come
  // with no such promise, so they stay integers and are converted when Lanes reads them.
  if (v->type == XPL_FUNCARG_ADAPTINT && want == XPL_FUNCARG_REAL && !v->external)
    AdaptToReal(v, n);
  return 0;
}

// Sets the result's type and unifies the operands' (see the built-in table's flags).
long CheckVarsTypes(const __XPL_BASICFUNCARGINFO& e, std::vector<__XPLFUNCVAR*>& vals,
                    XPL_FUNCARG_TYPE& u) {
  // The result must not be null; RunBuiltIn returns before this call when no value is wanted.
  __XPLFUNCVAR* r = vals[0];
  u = XPL_FUNCARG_NONE;
  switch (e.result) {
    // A type the result already has takes part in the unification. A real result with an adapting
    // operand gives u = REAL, but with a plain integer operand the call ends in
    // XPLR_FUNC_TYPE_INTMIX.
    case XPL_RESULT_OPERAND: u = r->type; break;
    case XPL_RESULT_BOOL:
      if (r->type != XPL_FUNCARG_NONE && r->type != XPL_FUNCARG_BOOL)
        return XPLR_FUNC_TYPE_RESULTBOOL;
      break;
    case XPL_RESULT_INT:
      if (r->type != XPL_FUNCARG_NONE && r->type != XPL_FUNCARG_INT)
        return XPLR_FUNC_TYPE_RESULTINT;
      break;
    case XPL_RESULT_REAL:
      if (r->type != XPL_FUNCARG_NONE && r->type != XPL_FUNCARG_REAL)
        return XPLR_FUNC_TYPE_RESULTREAL;
      break;
    default: break;
  }
  const bool unify = (e.flags & XPL_OPND_UNIFY) != 0;
  for (size_t k = 1; k < vals.size(); ++k) {
    const XPL_FUNCARG_TYPE t = vals[k]->type;
    // An untyped operand has no say here; RunBuiltIn later has it produced as zeros in the type
    // the others settled on.
    if (t == XPL_FUNCARG_NONE) continue;
    if (t == XPL_FUNCARG_BOOL && (e.flags & XPL_OPND_NOBOOL)) return XPLR_FUNC_TYPE_NOBOOL;
    if (t == XPL_FUNCARG_REAL && (e.flags & XPL_OPND_NOREAL)) return XPLR_FUNC_TYPE_NOREAL;
    // Without the unify flag the first type found decides u and later operands may differ, but the
    // two checks above still apply to each of them.
    if (!unify && u != XPL_FUNCARG_NONE) continue;
    switch (t) {
      case XPL_FUNCARG_BOOL:
        if (u != XPL_FUNCARG_NONE && u != XPL_FUNCARG_BOOL) return XPLR_FUNC_TYPE_BOOLMIX;
        u = XPL_FUNCARG_BOOL;
        break;
      case XPL_FUNCARG_INT:
        if (u != XPL_FUNCARG_NONE && !IsInt(u)) return XPLR_FUNC_TYPE_INTMIX;
        u = XPL_FUNCARG_INT;
        break;
      case XPL_FUNCARG_REAL:
        if (u != XPL_FUNCARG_NONE && u != XPL_FUNCARG_REAL && u != XPL_FUNCARG_ADAPTINT)
          return XPLR_FUNC_TYPE_REALMIX;
        u = XPL_FUNCARG_REAL;
        break;
      case XPL_FUNCARG_ADAPTINT:
        // An adapting integer yields to its partners: it keeps a u of INT or REAL and sets u only
        // when nothing else has. So ADAPTINT then REAL gives REAL, and ADAPTINT then INT gives
        // INT, while REAL then INT is refused.
        if (u == XPL_FUNCARG_BOOL) return XPLR_FUNC_TYPE_ADAPTMIX;
        if (u == XPL_FUNCARG_NONE) u = XPL_FUNCARG_ADAPTINT;
        break;
      default: break;
    }
  }
  return 0;
}

// Lane-wise computation of every built-in but the lazy ones and "progn".
long Compute(int op, __XPLFUNCVAR* r, const std::vector<__XPLFUNCVAR*>& vals, size_t n,
             const uint8_t* m) {
  // Needs at least one operand, already produced. For a single operand b repeats a, so b can be
  // built without a test; the unary operations ignore it.
  const Lanes a(vals[1]);
  const Lanes b(vals.size() > 2 ? vals[2] : vals[1]);
  const size_t k = vals.size();
  // The result's type picks the meaning of an operation as well as its storage: "and", "or" and
  // "xor" are logical here but bitwise in the integer part below.
  if (r->type == XPL_FUNCARG_BOOL) {
    auto* out = static_cast<uint8_t*>(r->data);
    for (size_t i = 0; i < n; ++i) {
      if (!On(m, i)) continue;
      uint8_t v = 0;
      switch (op) {
        case XPL_BF_NOT: v = a.I(i) == 0; break;
        case XPL_BF_AND:
          v = a.I(i) != 0;
          for (size_t j = 2; j < k; ++j) v = v && Lanes(vals[j]).I(i) != 0;
          break;
        case XPL_BF_OR:
          v = a.I(i) != 0;
          for (size_t j = 2; j < k; ++j) v = v || Lanes(vals[j]).I(i) != 0;
          break;
        case XPL_BF_XOR: v = (a.I(i) != 0) != (b.I(i) != 0); break;
        default: {
          // Comparisons in the unified operand type; NaN compares false except for "ne".
          const bool real = a.type == XPL_FUNCARG_REAL || b.type == XPL_FUNCARG_REAL;
          const double x = a.D(i), y = b.D(i);
          const int32_t xi = a.I(i), yi = b.I(i);
          switch (op) {
            case XPL_BF_EQ: v = real ? x == y : xi == yi; break;
            case XPL_BF_NE: v = real ? x != y : xi != yi; break;
            case XPL_BF_GT: v = real ? x > y : xi > yi; break;
            case XPL_BF_GE: v = real ? x >= y : xi >= yi; break;
            case XPL_BF_LT: v = real ? x < y : xi < yi; break;
            case XPL_BF_LE: v = real ? x <= y : xi <= yi; break;
            default: break;
          }
        }
      }
      out[i] = v;
    }
    return 0;
  }
  if (r->type == XPL_FUNCARG_REAL) {
    auto* out = static_cast<double*>(r->data);
    for (size_t i = 0; i < n; ++i) {
      if (!On(m, i)) continue;
      const double x = a.D(i);
      double v = 0;
      switch (op) {
        case XPL_BF_ADD:
          v = x;
          for (size_t j = 2; j < k; ++j) v += Lanes(vals[j]).D(i);
          break;
        case XPL_BF_MUL:
          v = x;
          for (size_t j = 2; j < k; ++j) v *= Lanes(vals[j]).D(i);
          break;
        case XPL_BF_SUB: v = x - b.D(i); break;
        // Under IEEE arithmetic a zero divisor gives an infinity or NaN without trapping, so
        // unlike the integer part this needs no test.
        case XPL_BF_DIV: v = x / b.D(i); break;
        case XPL_BF_MOD: {
          const double y = b.D(i);
          // The remainder takes the sign of x: for -7 and 3 the quotient truncates to -2, leaving
          // -7 + 6 = -1. A zero y gives NaN.
          v = x - y * std::trunc(x / y);
          break;
        }
        case XPL_BF_ABS: v = std::fabs(x); break;
        case XPL_BF_CEILING: v = std::ceil(x); break;
        case XPL_BF_FLOOR: v = std::floor(x); break;
        // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. The result stays real but
        // is held to the 32-bit range, so 1e12 gives 2147483647; truncation below has the same
        // limit.
        case XPL_BF_ROUND: v = SaturateInt(x >= 0 ? x + 0.5 : x - 0.5); break;
        case XPL_BF_TRUNCATE: v = SaturateInt(x); break;
        case XPL_BF_SQRT: v = std::sqrt(x); break;
        case XPL_BF_SIN: v = std::sin(x); break;
        case XPL_BF_COS: v = std::cos(x); break;
        // The angle in radians whose tangent is first / second, in the quadrant of the point
        // (second, first).
        case XPL_BF_ATAN: v = std::atan2(x, b.D(i)); break;
        case XPL_BF_POW: v = std::pow(x, b.D(i)); break;
        case XPL_BF_EXP: v = std::exp(x); break;
        case XPL_BF_LN: v = std::log(x); break;
        // The first operand is the base: 2 and 8 give 3.
        case XPL_BF_LOG: v = std::log(b.D(i)) / std::log(x); break;
        case XPL_BF_MIN:
        case XPL_BF_MAX:
          v = x;
          for (size_t j = 2; j < k; ++j) {
            // A NaN in a later operand fails both comparisons and is passed over, whereas a NaN in
            // the first operand stays as the result.
            const double y = Lanes(vals[j]).D(i);
            if (op == XPL_BF_MIN ? y < v : y > v) v = y;
          }
          break;
        case XPL_BF_REAL: v = x; break;
        default: break;
      }
      out[i] = v;
    }
    return 0;
  }
  if (!IsInt(r->type)) return 0;
  auto* out = static_cast<int32_t*>(r->data);
  for (size_t i = 0; i < n; ++i) {
    if (!On(m, i)) continue;
    const int32_t x = a.I(i);
    // Sums, differences, products and left shifts are done on unsigned values, because signed
    // overflow is undefined in C++. They wrap instead: 2147483647 + 1 gives -2147483648.
    const uint32_t ux = static_cast<uint32_t>(x);
    int32_t v = 0;
    switch (op) {
      case XPL_BF_ADD:
      case XPL_BF_MUL: {
        uint32_t acc = ux;
        for (size_t j = 2; j < k; ++j) {
          const uint32_t y = static_cast<uint32_t>(Lanes(vals[j]).I(i));
          acc = op == XPL_BF_ADD ? acc + y : acc * y;
        }
        v = static_cast<int32_t>(acc);
        break;
      }
      case XPL_BF_SUB: v = static_cast<int32_t>(ux - static_cast<uint32_t>(b.I(i))); break;
      case XPL_BF_DIV:
      case XPL_BF_MOD: {
        // Apart from the two guarded cases, C++ division truncates toward zero: -7 by 2 gives -3
        // with remainder -1.
        const int32_t y = b.I(i);
        if (y == 0 || (y == -1 && x == std::numeric_limits<int32_t>::min())) v = 0;
        else v = op == XPL_BF_DIV ? x / y : x % y;
        break;
      }
      // The smallest integer has no positive counterpart in 32 bits, so it is returned unchanged
      // rather than negated.
      case XPL_BF_ABS: v = x < 0 && x != std::numeric_limits<int32_t>::min() ? -x : x; break;
      case XPL_BF_CEILING:
      case XPL_BF_FLOOR:
      case XPL_BF_ROUND:
      case XPL_BF_TRUNCATE: v = x; break;
      // From here to "log" the work is done in double and brought back by SaturateInt, which drops
      // the fraction and absorbs NaN and infinity: the root of 8 gives 2, the root of -1 gives 0,
      // and 2 to the power 40 gives 2147483647.
      case XPL_BF_SQRT: v = SaturateInt(std::sqrt(a.D(i))); break;
      case XPL_BF_SIN: v = SaturateInt(std::sin(a.D(i))); break;
      case XPL_BF_COS: v = SaturateInt(std::cos(a.D(i))); break;
      case XPL_BF_ATAN: v = SaturateInt(std::atan2(a.D(i), b.D(i))); break;
      case XPL_BF_POW: v = SaturateInt(std::pow(a.D(i), b.D(i))); break;
      case XPL_BF_EXP: v = SaturateInt(std::exp(a.D(i))); break;
      case XPL_BF_LN: v = SaturateInt(std::log(a.D(i))); break;
      case XPL_BF_LOG: v = SaturateInt(std::log(b.D(i)) / std::log(a.D(i))); break;
      case XPL_BF_MIN:
      case XPL_BF_MAX:
        v = x;
        for (size_t j = 2; j < k; ++j) {
          const int32_t y = Lanes(vals[j]).I(i);
          if (op == XPL_BF_MIN ? y < v : y > v) v = y;
        }
        break;
      case XPL_BF_INT: v = x; break;
      // "not" tests for zero even on integers, while "and" and "or" work on bits: not 6 is 0, but
      // 6 and 3 is 2.
      case XPL_BF_NOT: v = x == 0; break;
      case XPL_BF_AND:
      case XPL_BF_OR: {
        uint32_t acc = ux;
        for (size_t j = 2; j < k; ++j) {
          const uint32_t y = static_cast<uint32_t>(Lanes(vals[j]).I(i));
          acc = op == XPL_BF_AND ? acc & y : acc | y;
        }
        v = static_cast<int32_t>(acc);
        break;
      }
      case XPL_BF_XOR: v = static_cast<int32_t>(ux ^ static_cast<uint32_t>(b.I(i))); break;
      case XPL_BF_RSH: {
        // Only the low 8 bits of the count matter: 256 shifts by 0 and -1 counts as 255. Counts of
        // 32 and more are answered directly, since C++ leaves such shifts undefined; the right
        // shift then fills with the sign, the left one with 0.
        const unsigned s = static_cast<unsigned>(b.I(i)) & 0xFF;
        v = s >= 32 ? (x < 0 ? -1 : 0) : (x >> s);
        break;
      }
      case XPL_BF_LSH: {
        const unsigned s = static_cast<unsigned>(b.I(i)) & 0xFF;
        v = s >= 32 ? 0 : static_cast<int32_t>(ux << s);
        break;
      }
      default: break;
    }
    out[i] = v;
  }
  return 0;
}

// Splits the lanes of the mask (all lanes without one) by a boolean condition. Without a
// mask and with every lane agreeing, no mask is made: uniform is then 1 or 0.
struct Split {
  // At -1 the two masks describe the split, and a null one means that no lane goes that way. At 0
  // or 1 both masks stay null and the whole run goes one way.
  int uniform = -1;
  __XPLFUNCVAR* yes = nullptr;
  __XPLFUNCVAR* no = nullptr;
};

long GetConditionVar(CXPLFuncArg& a, const __XPLFUNCVAR* cond, const __XPLFUNCVAR* mask,
                     Split& s) {
  if (cond->type != XPL_FUNCARG_BOOL || !cond->data) return XPLR_FUNC_COND_NOTBOOL;
  if (mask && mask->type != XPL_FUNCARG_BOOL) return XPLR_FUNC_MASK_NOTBOOL;
  const size_t n = a.GetLaneCount();
  const uint8_t* m = MaskBytes(mask);
  const auto* c = static_cast<const uint8_t*>(cond->data);
  size_t yes = 0, no = 0;
  for (size_t i = 0; i < n; ++i)
    if (On(m, i)) (c[i] ? yes : no) += 1;
  // Under a mask, uniform is never set, even if all active lanes agree; the branches must still
  // get a mask, or they would write the inactive lanes too.
  if (!mask && (yes == 0 || no == 0)) {
    s.uniform = yes ? 1 : 0;
    return 0;
  }
  auto make = [&](bool want, __XPLFUNCVAR*& out) -> bool {
    // The mask is a temporary of the expression being run, so it lives until that Run returns,
    // long enough for the branches and for the later conditions of "cond".
    out = a.PushTemp();
    if (!out) return false;
    out->type = XPL_FUNCARG_BOOL;
    if (!a.EnsureLanes(out)) return false;
    auto* bytes = static_cast<uint8_t*>(out->data);
    // The two masks never overlap and together make up the incoming one. Condition 1,0,1,1 under
    // mask 1,1,0,1 gives yes = 1,0,0,1 and no = 0,1,0,0.
    for (size_t i = 0; i < n; ++i) bytes[i] = On(m, i) && (c[i] != 0) == want;
    return true;
  };
  if (yes && !make(true, s.yes)) return DKR_OUTOFMEMORY;
  if (no && !make(false, s.no)) return DKR_OUTOFMEMORY;
  return 0;
}

}  // namespace

// An ordering for sorted containers in which names differing only in case count as the same key.
// The first differing lowercased character decides; if there is none, the shorter name comes
// first.
bool CXPLFuncCmpWStrNoCase::operator()(const std::wstring& a, const std::wstring& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---- Argument set

CXPLFuncArg::CXPLFuncArg(const CXPLFunction* function, unsigned lanes, size_t variables)
    : m_pFunction(function), m_nLanes(lanes), m_nVarCount(variables) {
  m_vars.reserve(variables + 16);
  // The variables fill the first slots and temporaries are stacked above them. Each lives in its
  // own allocation, so the raw pointers held in operand lists and masks stay valid when m_vars
  // grows.
  for (size_t i = 0; i < variables; ++i) m_vars.push_back(std::make_unique<__XPLFUNCVAR>());
}

CXPLFuncArg::~CXPLFuncArg() {
  for (auto& v : m_vars) FreeLanes(v.get());
}

// External lanes are only forgotten, never freed. The pointer is cleared either way, so a second
// call does no harm.
void CXPLFuncArg::FreeLanes(__XPLFUNCVAR* var) {
  if (!var->external) std::free(var->data);
  var->data = nullptr;
}

// The copy is shallow: the variable works directly on the caller's lanes, which must outlast this
// set and hold GetLaneCount entries of the stated type. Assignments to the variable are written
// straight into them.
long CXPLFuncArg::InitVarFromExternal(unsigned index, const __XPLFUNCVAR* var) {
  if (!var || index >= m_nVarCount) return XPLR_FUNC_EXTERN_INDEX;
  if (var->type != XPL_FUNCARG_BOOL && var->type != XPL_FUNCARG_INT &&
      var->type != XPL_FUNCARG_REAL)
    return XPLR_FUNC_EXTERN_TYPE;
  __XPLFUNCVAR* slot = m_vars[index].get();
  if (!slot) return XPLR_FUNC_EXTERN_NOSLOT;
  // Lanes the slot owned must go before the struct is overwritten, or their pointer would be lost.
  FreeLanes(slot);
  *slot = *var;
  // A leftover source would make Produce take the variable for an unwritten literal and fill the
  // caller's lanes with it.
  slot->source = nullptr;
  slot->external = true;
  return 0;
}

// Running out of memory becomes null here, so evaluation reports it as a result code and no
// exception leaves this call.
__XPLFUNCVAR* CXPLFuncArg::PushTemp() {
  try {
    m_vars.push_back(std::make_unique<__XPLFUNCVAR>());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return m_vars.back().get();
}

void CXPLFuncArg::PopTemps(size_t depth) {
  // The second test protects the variables: even a depth below their count removes temporaries
  // only.
  while (m_vars.size() > depth && m_vars.size() > m_nVarCount) {
    FreeLanes(m_vars.back().get());
    m_vars.pop_back();
  }
}

bool CXPLFuncArg::EnsureLanes(__XPLFUNCVAR* var) {
  if (var->data) return true;
  // Every lane gets 8 bytes whatever its type, which is what lets an integer value turn real in
  // place. The zero fill gives lanes that no mask ever covers a defined value.
  var->data = std::calloc(m_nLanes, sizeof(double));
  return var->data != nullptr;
}

bool CXPLFuncArg::Charge(uint64_t steps) {
  if (m_nBudget < steps) {
    // An overdrawn budget is emptied, so a smaller charge later can't succeed and let a refused
    // evaluation carry on.
    m_nBudget = 0;
    return false;
  }
  m_nBudget -= steps;
  return true;
}

// ---- Evaluation

long CXPLFuncExp::Run(__XPLFUNCARGEX& ctx, __XPLFUNCVAR* result) const {
  CXPLFuncArg& a = *ctx.args;
  // Each expression costs one step a lane, whatever the mask: 5 expressions over 100 lanes take
  // 500 steps. Pending operands that are never asked for cost nothing.
  if (!a.Charge(a.GetLaneCount())) return XPLR_FUNC_BUDGET;
  // Whatever is pushed from here on is released on every return path. The result lies outside this
  // range when it is a temporary of the calling expression, so it survives.
  const size_t depth = a.TempDepth();
  struct Release {
    CXPLFuncArg& a;
    size_t depth;
    ~Release() { a.PopTemps(depth); }
  } release{a, depth};

  const bool lazy = m_pBuiltIn && (m_pBuiltIn->flags & XPL_OPND_LAZY);
  std::vector<__XPLFUNCVAR*> vals;
  vals.reserve(m_args.size() + 1);
  // Slot 0 is the result, which may be null, so operand k stands for m_args[k - 1]; RunSet relies
  // on this shift.
  vals.push_back(result);
  for (const __XPLEXPARG& arg : m_args) {
    if (arg.kind == __XPLEXPARG::VARIABLE) {
      __XPLFUNCVAR* v = nullptr;
      // Inside a called function an index selects from the caller's operand list: 0 is the call's
      // result and 1 its first argument. Variables are handed on by pointer, so an assignment in
      // the function reaches the caller's variable. A null entry, such as a discarded result, is
      // refused below.
      if (ctx.passed) {
        if (arg.value.index < ctx.passed->size()) v = (*ctx.passed)[arg.value.index];
      } else if (arg.value.index < a.GetVarCount()) {
        v = a.GetVar(arg.value.index);
      }
      if (!v) return XPLR_FUNC_RUN_BADVARINDEX;
      vals.push_back(v);
      continue;
    }
    __XPLFUNCVAR* t = a.PushTemp();
    if (!t) return DKR_OUTOFMEMORY;
    vals.push_back(t);
    if (arg.kind != __XPLEXPARG::EXPRESSION) {
      t->type = arg.kind == __XPLEXPARG::BOOL   ? XPL_FUNCARG_BOOL
                : arg.kind == __XPLEXPARG::REAL ? XPL_FUNCARG_REAL
                                                : XPL_FUNCARG_ADAPTINT;
      // Only the type and origin are noted; the lanes are written by the first Produce, when it is
      // known whether an integer literal has to become real.
      t->source = &arg;
    } else if (lazy) {
      t->type = XPL_FUNCARG_PENDING;
      t->source = &arg;
    } else {
      // Operands of other operations run at once, under the mask in force, into an untyped
      // temporary whose type the nested expression chooses.
      const long rc = arg.value.exp->Run(ctx, t);
      if (rc) return rc == DKR_FAILED ? XPLR_FUNC_RUN_NESTED : rc;
    }
  }

  if (m_pBuiltIn) return RunBuiltIn(ctx, vals);
  const CXPLFunction* called = m_pCalled;
  if (!called || !called->GetCode()) return XPLR_FUNC_NOTPARSED;
  if (called->GetStatus()) return called->GetStatus();
  if (ctx.depth >= kMaxCallDepth) return XPLR_FUNC_CALLDEPTH;
  // The callee shares the argument set, and with it the budget and temporaries, and inherits the
  // mask, so a call within a branch changes only that branch's lanes.
  __XPLFUNCARGEX sub{&a, &vals, ctx.mask, ctx.depth + 1};
  for (const auto& exp : called->GetCode()->top) {
    // The values of the function's top expressions are discarded; it returns something only by
    // assigning to variable 0, the caller's result.
    const long rc = exp->Run(sub, nullptr);
    if (rc) return rc;
  }
  return 0;
}

long CXPLFuncExp::RunBuiltIn(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const {
  const __XPL_BASICFUNCARGINFO& e = *m_pBuiltIn;
  switch (e.type) {
    case XPL_BF_IF: return RunIf(ctx, vals);
    case XPL_BF_COND: return RunCond(ctx, vals);
    case XPL_BF_SET: return RunSet(ctx, vals);
    case XPL_BF_PROGN: {
      if (!vals[0]) return 0;
      __XPLFUNCVAR* last = vals.back();
      // The last operand may be a literal whose lanes don't exist yet; CopyValue would skip it as
      // having no value.
      const long rc = Produce(ctx, last, XPL_FUNCARG_NONE);
      return rc ? rc : CopyValue(*ctx.args, vals[0], last, ctx.mask);
    }
    default: break;
  }
  __XPLFUNCVAR* r = vals[0];
  if (!r) return 0;  // computed for nothing
  XPL_FUNCARG_TYPE u = XPL_FUNCARG_NONE;
  // Types are settled before any operand is produced, while unwritten literals can still take the
  // final type.
  long rc = CheckVarsTypes(e, vals, u);
  if (rc) return rc;
  if (u == XPL_FUNCARG_NONE) {
    // The entries must follow the order of the comparison codes from XPL_BF_EQ to XPL_BF_LE, since
    // the code's distance from the first is the index.
    static const long kUntypedComparison[] = {
        XPLR_FUNC_EQ_UNTYPED, XPLR_FUNC_NE_UNTYPED, XPLR_FUNC_GT_UNTYPED,
        XPLR_FUNC_GE_UNTYPED, XPLR_FUNC_LT_UNTYPED, XPLR_FUNC_LE_UNTYPED};
    if (e.type >= XPL_BF_EQ && e.type <= XPL_BF_LE) return kUntypedComparison[e.type - XPL_BF_EQ];
  }
  if (e.type == XPL_BF_INT && vals[1]->type == XPL_FUNCARG_BOOL) return XPLR_FUNC_INT_OFBOOL;
  if (e.type == XPL_BF_REAL && vals[1]->type == XPL_FUNCARG_BOOL) return XPLR_FUNC_REAL_OFBOOL;
  switch (e.result) {
    case XPL_RESULT_OPERAND: r->type = u; break;
    case XPL_RESULT_BOOL: r->type = XPL_FUNCARG_BOOL; break;
    case XPL_RESULT_INT: r->type = XPL_FUNCARG_INT; break;
    case XPL_RESULT_REAL: r->type = XPL_FUNCARG_REAL; break;
    default: break;
  }
  for (size_t k = 1; k < vals.size(); ++k) {
    __XPLFUNCVAR* v = vals[k];
    // Integers that adapt (variables in place, literals before they are written) follow a
    // real operation; other operands are produced in their own type.
    const XPL_FUNCARG_TYPE want =
        v->type == XPL_FUNCARG_NONE || v->type == XPL_FUNCARG_ADAPTINT ? u : v->type;
    // For 3 + x with a real x, u is REAL, so the literal is written as 3.0; a plain integer
    // variable is asked only for its own type.
    rc = Produce(ctx, v, want);
    if (rc) return rc;
  }
  // Reached when neither the result nor an operand has a type: the operation succeeds and leaves
  // the result untyped.
  if (r->type == XPL_FUNCARG_NONE) return 0;
  if (!ctx.args->EnsureLanes(r)) return DKR_OUTOFMEMORY;
  return Compute(e.type, r, vals, ctx.args->GetLaneCount(), MaskBytes(ctx.mask));
}

// Operand 1 is the condition, 2 the value where it holds and 3 the optional other value. The
// condition runs under the incoming mask, each branch under its part of it.
long CXPLFuncExp::RunIf(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const {
  CXPLFuncArg& a = *ctx.args;
  __XPLFUNCVAR* r = vals[0];
  long rc = Produce(ctx, vals[1], XPL_FUNCARG_BOOL);
  if (rc) return rc;
  Split s;
  rc = GetConditionVar(a, vals[1], ctx.mask, s);
  if (rc) return rc;
  auto branch = [&](size_t k, __XPLFUNCVAR* mask) -> long {
    if (k >= vals.size()) {  // no else: the result's lanes become zero
      if (r && r->type != XPL_FUNCARG_NONE && a.EnsureLanes(r))
        ZeroLanes(r, MaskBytes(mask), a.GetLaneCount());
      return 0;
    }
    __XPLFUNCARGEX sub = ctx;
    sub.mask = mask;
    // Asking for the result's type lets the second branch follow the first: after 2.5 has made the
    // result real, a literal 1 in the other branch is written as 1.0.
    const long brc = Produce(sub, vals[k], r ? r->type : XPL_FUNCARG_NONE);
    return brc ? brc : CopyValue(a, r, vals[k], mask);
  };
  if (s.uniform >= 0) return branch(s.uniform ? 2 : 3, ctx.mask);
  // A null mask here means that no lane takes the branch; it must be skipped, because passed on as
  // a mask it would mean all lanes.
  if (s.yes && (rc = branch(2, s.yes))) return rc;
  if (s.no && (rc = branch(3, s.no))) return rc;
  return 0;
}

long CXPLFuncExp::RunCond(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const {
  CXPLFuncArg& a = *ctx.args;
  __XPLFUNCVAR* r = vals[0];
  // The lanes no condition has taken yet. Later conditions are evaluated only for these, so the
  // first one that holds wins in each lane.
  __XPLFUNCVAR* remaining = ctx.mask;
  // Operands are read as condition and value pairs; a last one without a partner is not looked at.
  for (size_t k = 1; k + 1 < vals.size(); k += 2) {
    __XPLFUNCARGEX sub = ctx;
    sub.mask = remaining;
    long rc = Produce(sub, vals[k], XPL_FUNCARG_BOOL);
    if (rc) return rc;
    Split s;
    rc = GetConditionVar(a, vals[k], remaining, s);
    if (rc) return rc;
    __XPLFUNCVAR* yes = s.uniform == 1 ? remaining : s.yes;
    // A null "yes" alone is ambiguous: it stands for all lanes when uniform is 1 and for none
    // otherwise.
    const bool any = s.uniform == 1 || s.yes;
    if (any) {
      sub.mask = yes;
      rc = Produce(sub, vals[k + 1], r ? r->type : XPL_FUNCARG_NONE);
      if (!rc) rc = CopyValue(a, r, vals[k + 1], yes);
      if (rc) return rc;
    }
    if (s.uniform == 1) return 0;
    if (s.uniform == 0) continue;
    // If the first condition gives 1,0,0, its value fills lane 0 and the next condition sees only
    // 0,1,1.
    remaining = s.no;
    if (!remaining) return 0;  // every lane taken
  }
  // Lanes no condition took (all of them when no mask was ever made).
  if (r && r->type != XPL_FUNCARG_NONE && a.EnsureLanes(r))
    ZeroLanes(r, MaskBytes(remaining), a.GetLaneCount());
  return 0;
}

long CXPLFuncExp::RunSet(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const {
  CXPLFuncArg& a = *ctx.args;
  // Pairs are handled in order, so a later value already sees the variables assigned before it.
  for (size_t k = 1; k + 1 < vals.size(); k += 2) {
    const __XPLEXPARG& target = m_args[k - 1];
    if (target.kind == __XPLEXPARG::EXPRESSION) return XPLR_FUNC_SET_NESTEDTARGET;
    __XPLFUNCVAR* t = vals[k];
    if (target.kind != __XPLEXPARG::VARIABLE) {  // a literal target: lost in a temporary
      // The value is still evaluated and copied, so its errors and the assignments nested in it
      // take effect.
      t = a.PushTemp();
      if (!t) return DKR_OUTOFMEMORY;
    }
    // Passing the target's type makes an integer literal for a real variable real from the start;
    // an untyped target takes whatever type the value has.
    long rc = Produce(ctx, vals[k + 1], t->type);
    if (rc) return rc == DKR_FAILED ? XPLR_FUNC_SET_VALUE : rc;
    // Only lanes under the mask change: with x = 5,5 and mask 1,0, setting 7 leaves 7,5.
    rc = CopyValue(a, t, vals[k + 1], ctx.mask);
    if (rc) return rc == DKR_FAILED ? XPLR_FUNC_SET_COPY : rc;
  }
  // The result slot is left untouched, so an assignment gives the expression around it no value.
  return 0;
}
