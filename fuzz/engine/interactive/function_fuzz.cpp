// Document functions from outside bytes, parsed and run as a shading runs them. The input
// holds up to two functions separated by a NUL byte, "g" then "f" (so f may call g); each is
// lines of text: its in-out arguments, its local variables, then one expression a line. f
// then runs over a few lanes of fixed reals bound to its arguments, with the drawing path's
// step budget. Whatever the input, nothing traps and a run ends.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/interactive/CXPLFuncExp.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/units/CXPLImageUnits.h"

namespace {

constexpr unsigned kLanes = 6;
constexpr size_t kMaxArgs = 16;
constexpr size_t kMaxExpressions = 64;

std::unique_ptr<DK_ARRAY> Array(const std::string& text) {
  CUnicodeString u(text.c_str(), DK_MULTIBYTE_UTF8);
  auto array = std::make_unique<DK_ARRAY>();
  // A text that is not array text never reaches a function: the parser refuses it.
  if (!u.GetBuffer() || array->Parse(0, u.GetBuffer()) < 0) return nullptr;
  return array;
}

CXPLFunction* Define(CXPLBaseUnitCollection& collection, long id, const wchar_t* name,
                     const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < kMaxExpressions + 2) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  auto f = std::make_unique<CXPLFunction>();
  f->SetID(id);
  f->m_strName = name;
  if (lines.size() > 0 && !lines[0].empty()) f->m_pDomain = Array(lines[0]);
  if (lines.size() > 1 && !lines[1].empty()) f->m_pLocalVars = Array(lines[1]);
  for (size_t i = 2; i < lines.size(); ++i)
    if (auto e = Array(lines[i])) f->m_pRanges.push_back(std::move(e));
  CXPLFunction* raw = f.get();
  f->PreParse(&collection);
  collection.m_pUnits.push_back(std::move(f));
  raw->PostParse(&collection);
  return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  CXPLSingleResource resource;
  CXPLBaseUnitCollection collection;
  collection.PreParse(&resource);
  CXPLFunction* f = nullptr;
  if (nul == std::string::npos) {
    f = Define(collection, 2, L"f", input);
  } else {
    Define(collection, 1, L"g", input.substr(0, nul));
    f = Define(collection, 2, L"f", input.substr(nul + 1));
  }
  const unsigned args = f->GetArgCount();
  if (args > kMaxArgs) return 0;
  std::vector<std::vector<double>> lanes(args, {-1.5, 0, 0.25, 0.5, 1, 1e9});
  std::vector<double*> planes;
  for (auto& l : lanes) planes.push_back(l.data());
  CXPLFuncArg* arg = f->CreateFuncArg(kLanes);
  if (!arg) return 0;
  arg->SetStepBudget(kXPLPixelFunctionBudget * kLanes);
  for (unsigned i = 0; i < args; ++i) {
    __XPLFUNCVAR plane;
    plane.type = XPL_FUNCARG_REAL;
    plane.data = planes[i];
    arg->InitVarFromExternal(i + 1, &plane);
  }
  f->Run(arg);
  f->Run(arg);  // again on what the first run left
  CXPLFunction::ReleaseFuncArg(arg);
  return 0;
}
