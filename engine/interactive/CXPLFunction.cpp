// A document function: its post-parse (names, variables, expression nodes, call cycles) and
// its runs over an argument set.
#include "engine/interactive/CXPLBasicFuncManager.h"
#include "engine/interactive/CXPLFuncExp.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <cwctype>
#include <set>

namespace {

// Compares against ASCII ranges instead of asking the locale, so the same document gives the same
// answer everywhere and accented letters are refused.
bool IsNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'_';
}

// The character rules of every name; variables may shadow built-ins, functions may not.
long CheckNameChars(const wchar_t* name) {
  if (!name || !*name) return XPLR_FUNC_NAME_EMPTY;
  // Tested before the character scan, so "2-x" is reported as a leading digit and "x-2" as a bad
  // character. Since no name can start with a digit, no variable can hide a number.
  if (*name >= L'0' && *name <= L'9') return XPLR_FUNC_NAME_DIGIT;
  for (const wchar_t* p = name; *p; ++p)
    if (!IsNameChar(*p)) return XPLR_FUNC_NAME_CHAR;
  return 0;
}

// The first function of that name along the resource chain (parts of a list in order).
CXPLFunction* LookUpFunctionByName(CXPLResource* resource, const wchar_t* name) {
  // Walks outwards from the given resource to its parents, so a function in a nearer resource
  // hides one of the same name further up.
  for (CXPLResource* r = resource; r; r = r->GetParentResource()) {
    std::vector<CXPLResource*> parts;
    if (auto* list = dynamic_cast<CXPLResourceCollection*>(r)) {
      for (unsigned i = 0; i < list->GetResourceCount(); ++i)
        parts.push_back(list->GetResourceByIndex(i));
    } else {
      parts.push_back(r);
    }
    for (CXPLResource* part : parts) {
      CXPLUnitRegistry* registry = part ? part->GetUnitRegistry() : nullptr;
      CXPLUnitRegistry::UnitMap* map = registry ? registry->GetBaseMap(XEK_UNIT_FUNCTION) : nullptr;
      if (!map) continue;
      for (const auto& entry : *map) {
        auto* f = dynamic_cast<CXPLFunction*>(entry.second);
        // Names compare without letter case; of several matches in one map, the first in the map's
        // own order wins.
        if (f && f->m_strName.CompareNoCase(name) == 0) return f;
      }
    }
  }
  return nullptr;
}

long DeclareVars(const DK_ARRAY* decl, XPLFunctionCode& code) {
  // Kind 0 is an atom, 1 a list with items and 2 an empty list. A missing or empty declaration is
  // valid and adds no variables.
  if (!decl || decl->Kind() == 2) return 0;
  if (decl->Kind() != 1) return XPLR_FUNC_VAR_NOTATOM;
  for (int i = 0; i < decl->Size(); ++i) {
    const DK_ARRAY& item = (*decl)[i];
    const wchar_t* name = item;
    if (item.Kind() != 0 || !name || !*name) return XPLR_FUNC_VAR_NOTATOM;
    if (long rc = CheckNameChars(name)) return rc;
    // Indexes start at 1 because slot 0 of the argument set is kept apart. Two in-out arguments
    // and one local get 1, 2 and 3, provided the in-out list is declared first.
    const unsigned index = static_cast<unsigned>(code.vars.size()) + 1;
    // The map ignores letter case and is shared by both declarations, so "X" after "x" is refused,
    // as is a local that repeats an in-out argument.
    if (!code.vars.emplace(name, index).second) return XPLR_FUNC_VAR_TWICE;
  }
  return 0;
}

// Whether `self` is reached from the functions its expressions call. Functions built
// earlier can only be reached through links already made, so a cycle always closes here.
bool ReachesItself(const CXPLFunction* self) {
  // Depth-first walk with an explicit stack, so a long call chain costs heap, not native stack.
  // Recording visited functions keeps the walk finite even when it meets a loop that does not
  // include self.
  std::set<const CXPLFunction*> seen;
  std::vector<const CXPLFunction*> todo{self};
  while (!todo.empty()) {
    const CXPLFunction* f = todo.back();
    todo.pop_back();
    // A function that has not been post-parsed has no code and therefore no calls to follow.
    const XPLFunctionCode* code = f->GetCode();
    if (!code) continue;
    for (const auto* list : {&code->top, &code->nested}) {
      for (const auto& exp : *list) {
        const CXPLFunction* called = exp->GetCalled();
        if (!called) continue;
        if (called == self) return true;
        if (seen.insert(called).second) todo.push_back(called);
      }
    }
  }
  return false;
}

}  // namespace

long XPLParseFuncLiteral(const wchar_t* text, __XPLEXPARG& arg) {
  if (!text) return XPLR_FUNC_EXP_BADLITERAL;
  const wchar_t* p = text;
  while (*p == L' ' || *p == L'\t') ++p;
  // Captures p by value after the blanks are skipped, so it compares from the first other
  // character even once p moves on. The word must be given in lower case, as only the text is
  // folded; the text's terminating zero counts as a mismatch and ends the comparison.
  auto startsNoCase = [p](const wchar_t* word) {
    for (size_t i = 0; word[i]; ++i)
      if (towlower(p[i]) != static_cast<wint_t>(word[i])) return false;
    return true;
  };
  if (startsNoCase(L"true") || startsNoCase(L"false")) {
    arg.kind = __XPLEXPARG::BOOL;
    arg.value.b = startsNoCase(L"true");
    return 0;
  }
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  double mantissa = 0;
  // Kept beside the double because only a later point or exponent decides which of the two is
  // used. Unsigned arithmetic makes overflow wrap in a defined way: 4294967297 ends as 1.
  uint32_t integer = 0;
  bool digits = false, real = false;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    digits = true;
    mantissa = mantissa * 10 + (*p - L'0');
    integer = integer * 10u + static_cast<uint32_t>(*p - L'0');
  }
  if (*p == L'.') {
    // The point itself counts as a digit, so "5." and ".5" are both accepted.
    real = digits = true;
    double scale = 0.1;
    for (++p; *p >= L'0' && *p <= L'9'; ++p, scale /= 10) mantissa += (*p - L'0') * scale;
  }
  if (!digits) return XPLR_FUNC_EXP_BADLITERAL;
  if (*p == L'e' || *p == L'E') {
    real = true;
    ++p;
    bool down = false;
    if (*p == L'+' || *p == L'-') down = *p++ == L'-';
    int exponent = 0;
    // Capping after each digit keeps the int from overflowing on long exponents and the power
    // below finite, since 1e308 still fits a double.
    for (; *p >= L'0' && *p <= L'9'; ++p) exponent = std::min(308, exponent * 10 + (*p - L'0'));
    // Builds the power in large steps to save multiplications: 123 takes two steps of 50, two of 8
    // and seven of 1.
    double power = 1;
    for (; exponent > 49; exponent -= 50) power *= 1e50;
    for (; exponent > 7; exponent -= 8) power *= 1e8;
    for (; exponent > 0; --exponent) power *= 10;
    mantissa = down ? mantissa / power : mantissa * power;
  }
  // A point or an exponent makes the literal real: "1e3" is the real 1000, "1000" an integer.
  if (real) {
    arg.kind = __XPLEXPARG::REAL;
    arg.value.d = negative ? -mantissa : mantissa;
  } else {
    arg.kind = __XPLEXPARG::INT;
    // Negating while unsigned lets "-2147483648" through, whose magnitude does not fit int32_t.
    arg.value.i = static_cast<int32_t>(negative ? 0u - integer : integer);
  }
  return 0;
}

long CXPLFuncExp::Create(XPLFunctionCode& code, const DK_ARRAY& array,
                         std::unique_ptr<CXPLFuncExp>& out) {
  if (array.Kind() != 1) return XPLR_FUNC_EXP_NOTLIST;
  const DK_ARRAY& head = array[0];
  if (head.Kind() != 0) return XPLR_FUNC_EXP_HEADNOTATOM;
  const wchar_t* name = head;
  if (!name || !*name) return XPLR_FUNC_EXP_HEADEMPTY;
  auto exp = std::make_unique<CXPLFuncExp>();
  // Built-ins are looked up first, which is why CheckFuncName refuses their names to functions.
  exp->m_pBuiltIn = CXPLBasicFuncManager::Find(name);
  if (!exp->m_pBuiltIn) exp->m_pCalled = LookUpFunctionByName(code.resource, name);
  if (!exp->m_pBuiltIn && !exp->m_pCalled) return XPLR_FUNC_EXP_UNKNOWNHEAD;
  for (int i = 1; i < array.Size(); ++i) {
    const DK_ARRAY& item = array[i];
    __XPLEXPARG arg;
    if (item.Kind() == 1) {
      std::unique_ptr<CXPLFuncExp> nested;
      // A fault inside a nested list surfaces as XPLR_FUNC_BADEXPRESSION; only faults of this
      // list's own items keep their specific code.
      if (Create(code, item, nested)) return XPLR_FUNC_BADEXPRESSION;
      arg.kind = __XPLEXPARG::EXPRESSION;
      // The raw pointer stays valid after the move below, because moving the owner does not move
      // the node.
      arg.value.exp = nested.get();
      code.nested.push_back(std::move(nested));
    } else if (item.Kind() == 2) {
      return XPLR_FUNC_EXP_EMPTYLIST;
    } else {
      const wchar_t* atom = item;
      if (!atom || !*atom) return XPLR_FUNC_EXP_EMPTYATOM;
      // Variables are tried before literals, so one named "true" hides the boolean.
      auto var = code.vars.find(atom);
      if (var != code.vars.end()) {
        arg.kind = __XPLEXPARG::VARIABLE;
        arg.value.index = var->second;
      } else if (long rc = XPLParseFuncLiteral(atom, arg)) {
        return rc;
      }
    }
    exp->m_args.push_back(arg);
  }
  // Also means that a function without in-out arguments cannot be called from an expression: its
  // bare name stops here, before the argument counts are compared.
  if (exp->m_args.empty()) return XPLR_FUNC_EXP_NOOPERAND;
  if (exp->m_pBuiltIn && !CXPLBasicFuncManager::CountFits(*exp->m_pBuiltIn, exp->m_args.size()))
    return XPLR_FUNC_ARITY;
  // The count comes from the called function's parsed declaration, so that function need not have
  // been post-parsed yet.
  if (exp->m_pCalled && exp->m_args.size() != exp->m_pCalled->GetArgCount())
    return XPLR_FUNC_CALL_ARGCOUNT;
  out = std::move(exp);
  return 0;
}

CXPLFunction::CXPLFunction() : m_nStatus(XPLR_FUNC_NOTPARSED) {}
CXPLFunction::~CXPLFunction() = default;

long CXPLFunction::CheckFuncName(const wchar_t* name) {
  if (long rc = CheckNameChars(name)) return rc;
  if (CXPLBasicFuncManager::Find(name)) return XPLR_FUNC_NAME_BUILTIN;
  return 0;
}

unsigned CXPLFunction::GetArgCount() const {
  return m_pDomain && m_pDomain->Kind() == 1 ? static_cast<unsigned>(m_pDomain->Size()) : 0;
}

// Order matters: the resource and variables must be in place before Create resolves names, and
// in-out arguments are declared before locals so that they take the lowest indexes.
long CXPLFunction::Build(CXPLBaseUnitCollection* collection) {
  if (!collection) return XPLR_FUNC_NOCOLLECTION;
  if (!collection->GetResource()) return XPLR_FUNC_NORESOURCE;
  m_pCode->resource = collection->GetResource();
  if (long rc = CheckFuncName(m_strName.GetBufferOrNull())) return rc;
  if (DeclareVars(m_pDomain.get(), *m_pCode)) return XPLR_FUNC_BADVARS_INOUT;
  if (DeclareVars(m_pLocalVars.get(), *m_pCode)) return XPLR_FUNC_BADVARS_LOCAL;
  if (m_pRanges.empty()) return XPLR_FUNC_NOEXPRESSION;
  for (const auto& text : m_pRanges) {
    std::unique_ptr<CXPLFuncExp> exp;
    if (!text || CXPLFuncExp::Create(*m_pCode, *text, exp)) return XPLR_FUNC_BADEXPRESSION;
    m_pCode->top.push_back(std::move(exp));
  }
  // Document content could otherwise recurse without end on the drawing path.
  if (ReachesItself(this)) return XPLR_FUNC_CALL_CYCLE;
  return 0;
}

long CXPLFunction::PostParse(CXPLBaseUnitCollection* collection) {
  // Starts from empty code each time, so a repeated post-parse does not meet its own earlier
  // variables as duplicates.
  m_pCode = std::make_unique<XPLFunctionCode>();
  m_nStatus = Build(collection);
  if (m_nStatus) {
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddWarning(m_nStatus, static_cast<unsigned long>(GetID()));
  }
  // Runs even when the build failed; Run then refuses the function through its status.
  if (collection) CXPLBaseUnit::PostParse(collection);
  return 0;
}

CXPLFuncArg* CXPLFunction::CreateFuncArg(unsigned lanes) const {
  if (lanes == 0 || lanes > kMaxLanes) return nullptr;
  // One more than the declared variables, for index 0.
  const size_t vars = 1 + (m_pCode ? m_pCode->vars.size() : 0);
  try {
    return new CXPLFuncArg(this, lanes, vars);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CXPLFunction::ReleaseFuncArg(CXPLFuncArg* arg) { delete arg; }

long CXPLFunction::Run(CXPLFuncArg* arg) const {
  // Also guards the code pointer below: the status is only 0 after a post-parse has created the
  // code.
  if (m_nStatus) return m_nStatus;
  if (!arg) return DKR_INVALIDARG;
  // Top level: no passed values, no lane mask and no user calls under way.
  __XPLFUNCARGEX ctx{arg, nullptr, nullptr, 0};
  for (const auto& exp : m_pCode->top) {
    if (long rc = exp->Run(ctx, nullptr)) return rc;
  }
  return 0;
}
