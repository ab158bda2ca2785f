// The built-in operations of the expression language: what each accepts, how many operands it
// takes and what type its result has. Filled once for the process and only read afterwards.
#pragma once
#include "engine/interactive/CXPLFuncExp.h"

typedef int XPL_BASICFUNC_TYPE;
enum : int {
  XPL_BF_NONE, XPL_BF_ADD, XPL_BF_SUB, XPL_BF_MUL, XPL_BF_DIV, XPL_BF_MOD, XPL_BF_ABS,
  XPL_BF_CEILING, XPL_BF_FLOOR, XPL_BF_ROUND, XPL_BF_TRUNCATE, XPL_BF_SQRT, XPL_BF_SIN,
  XPL_BF_COS, XPL_BF_ATAN, XPL_BF_EXP, XPL_BF_POW, XPL_BF_LN, XPL_BF_LOG, XPL_BF_MIN,
  XPL_BF_MAX, XPL_BF_INT, XPL_BF_REAL, XPL_BF_EQ, XPL_BF_NE, XPL_BF_GT, XPL_BF_GE, XPL_BF_LT,
  XPL_BF_LE, XPL_BF_NOT, XPL_BF_AND, XPL_BF_OR, XPL_BF_XOR, XPL_BF_RSH, XPL_BF_LSH, XPL_BF_IF,
  XPL_BF_COND, XPL_BF_PROGN, XPL_BF_SET,
};

/// How an operand count fits an entry.
enum : int {
  XPL_ARITY_EXACT = 0,
  XPL_ARITY_ATLEAST = 1,
  XPL_ARITY_ATLEAST_EVEN = 2,
  XPL_ARITY_ONEMORE = 3,  // the count or one more
};

/// Operand flags.
enum : unsigned {
  XPL_OPND_NOBOOL = 1,
  XPL_OPND_NOREAL = 2,
  XPL_OPND_UNIFY = 4,
  XPL_OPND_LAZY = 8,
};

/// Result rules.
enum : int {
  XPL_RESULT_OPERAND = 0,
  XPL_RESULT_BOOL = 1,
  XPL_RESULT_INT = 2,
  XPL_RESULT_REAL = 3,
  XPL_RESULT_NONE = 4,
};

struct __XPL_BASICFUNCARGINFO {
  XPL_BASICFUNC_TYPE type;
  const wchar_t* name;
  unsigned count;
  int arity;
  unsigned flags;
  int result;
};

class CXPLBasicFuncManager {
 public:
  static constexpr size_t kEntryCount = 39;  // entry 0 is empty
  /// The table, in table order (not by operation number).
  static const __XPL_BASICFUNCARGINFO m_sBasicFuncInfo[kEntryCount];
  /// The entry of a built-in name in any letter case, or null.
  static const __XPL_BASICFUNCARGINFO* Find(const wchar_t* name);
  /// Whether `count` operands fit the entry.
  static bool CountFits(const __XPL_BASICFUNCARGINFO& entry, size_t count);
};
