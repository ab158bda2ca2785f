// The built-in table and its lookup by name.
#include "engine/interactive/CXPLBasicFuncManager.h"

namespace {
// Holds the fixed table of built-in operations, finds an entry by name and tells whether an
// operand count suits it. A caller gets an entry from Find and can hand it to CountFits. Operand
// flags and result rules are only stored here, for the code that evaluates an expression. Both the
// table and the name map last for the whole process, so an entry pointer never goes stale.
constexpr unsigned kNum = XPL_OPND_NOBOOL;                    // integers and reals
// The flags name what is refused, so a mask lists the opposite of what it lets through, and 0
// refuses nothing.
constexpr unsigned kBits = XPL_OPND_NOREAL;                   // booleans and integers
constexpr unsigned kInts = XPL_OPND_NOBOOL | XPL_OPND_NOREAL;
constexpr unsigned U = XPL_OPND_UNIFY;
}  // namespace

// Rows don't follow the operation numbers: row 15 is pow, while XPL_BF_EXP is 15, so look entries
// up by name or compare the type field. The row count must equal kEntryCount, because a missing
// row would have a null name, which can't become a map key.
const __XPL_BASICFUNCARGINFO CXPLBasicFuncManager::m_sBasicFuncInfo[kEntryCount] = {
    {XPL_BF_NONE, L"", 0, XPL_ARITY_EXACT, 0, XPL_RESULT_NONE},
    {XPL_BF_ADD, L"add", 2, XPL_ARITY_ATLEAST, kNum | U, XPL_RESULT_OPERAND},
    {XPL_BF_SUB, L"sub", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_OPERAND},
    {XPL_BF_MUL, L"mul", 2, XPL_ARITY_ATLEAST, kNum | U, XPL_RESULT_OPERAND},
    {XPL_BF_DIV, L"div", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_OPERAND},
    {XPL_BF_MOD, L"mod", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_OPERAND},
    {XPL_BF_ABS, L"abs", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_CEILING, L"ceiling", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_FLOOR, L"floor", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_ROUND, L"round", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_TRUNCATE, L"truncate", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_SQRT, L"sqrt", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_SIN, L"sin", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_COS, L"cos", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_ATAN, L"atan", 2, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_POW, L"pow", 2, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_EXP, L"exp", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_LN, L"ln", 1, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_LOG, L"log", 2, XPL_ARITY_EXACT, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_MIN, L"min", 1, XPL_ARITY_ATLEAST, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_MAX, L"max", 1, XPL_ARITY_ATLEAST, kNum, XPL_RESULT_OPERAND},
    {XPL_BF_INT, L"int", 1, XPL_ARITY_EXACT, 0, XPL_RESULT_INT},
    {XPL_BF_REAL, L"real", 1, XPL_ARITY_EXACT, 0, XPL_RESULT_REAL},
    {XPL_BF_EQ, L"eq", 2, XPL_ARITY_EXACT, U, XPL_RESULT_BOOL},
    {XPL_BF_NE, L"ne", 2, XPL_ARITY_EXACT, U, XPL_RESULT_BOOL},
    {XPL_BF_GT, L"gt", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_BOOL},
    {XPL_BF_GE, L"ge", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_BOOL},
    {XPL_BF_LT, L"lt", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_BOOL},
    {XPL_BF_LE, L"le", 2, XPL_ARITY_EXACT, kNum | U, XPL_RESULT_BOOL},
    {XPL_BF_NOT, L"not", 1, XPL_ARITY_EXACT, kBits | U, XPL_RESULT_OPERAND},
    {XPL_BF_AND, L"and", 2, XPL_ARITY_ATLEAST, kBits | U, XPL_RESULT_OPERAND},
    {XPL_BF_OR, L"or", 2, XPL_ARITY_ATLEAST, kBits | U, XPL_RESULT_OPERAND},
    {XPL_BF_XOR, L"xor", 2, XPL_ARITY_EXACT, kBits | U, XPL_RESULT_OPERAND},
    {XPL_BF_RSH, L"rsh", 2, XPL_ARITY_EXACT, kInts, XPL_RESULT_OPERAND},
    {XPL_BF_LSH, L"lsh", 2, XPL_ARITY_EXACT, kInts, XPL_RESULT_OPERAND},
    {XPL_BF_IF, L"if", 2, XPL_ARITY_ONEMORE, XPL_OPND_LAZY, XPL_RESULT_NONE},
    {XPL_BF_COND, L"cond", 2, XPL_ARITY_ATLEAST_EVEN, XPL_OPND_LAZY, XPL_RESULT_NONE},
    {XPL_BF_PROGN, L"progn", 1, XPL_ARITY_ATLEAST, 0, XPL_RESULT_NONE},
    {XPL_BF_SET, L"set", 2, XPL_ARITY_ATLEAST_EVEN, XPL_OPND_LAZY, XPL_RESULT_NONE},
};

const __XPL_BASICFUNCARGINFO* CXPLBasicFuncManager::Find(const wchar_t* name) {
  // Built once, before any thread can ask (a function-local static is initialised once).
  static const std::map<std::wstring, const __XPL_BASICFUNCARGINFO*, CXPLFuncCmpWStrNoCase>
      byName = [] {
        std::map<std::wstring, const __XPL_BASICFUNCARGINFO*, CXPLFuncCmpWStrNoCase> m;
        // Starts at 1 to keep the empty name of row 0 out of the map.
        for (size_t i = 1; i < kEntryCount; ++i) m[m_sBasicFuncInfo[i].name] = &m_sBasicFuncInfo[i];
        return m;
      }();
  // Comes before the lookup because building a std::wstring from null is undefined.
  if (!name || !*name) return nullptr;
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

bool CXPLBasicFuncManager::CountFits(const __XPL_BASICFUNCARGINFO& entry, size_t count) {
  switch (entry.arity) {
    case XPL_ARITY_EXACT: return count == entry.count;
    case XPL_ARITY_ATLEAST: return count >= entry.count;
    // With a count of 2, as for set, 2 and 4 operands fit, while 0 and 3 don't.
    case XPL_ARITY_ATLEAST_EVEN: return count >= entry.count && count % 2 == 0;
    // For if, with a count of 2, this allows 2 or 3 operands.
    case XPL_ARITY_ONEMORE: return count == entry.count || count == entry.count + 1;
    // An arity outside the four known values fits no operand count.
    default: return false;
  }
}
