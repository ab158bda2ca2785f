// Text units, buttons and radio groups read from outside bytes through the graphic-unit and
// control subtrees, as a resource part's collections are: whatever the input, nothing leaks or
// is freed twice, and every unit kept is whole: it belongs to its collection, a control has a
// positive size, a radio group has its buttons and the first unit of an id is the registered
// one.
#include <cstdint>
#include <vector>

#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "tests/engine/schema/graphic_unit_trees.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  // The first byte picks the format version, so both trees are explored.
  static UnitTrees trees10(KTVF_VERSION_10);
  static UnitTrees trees11(KTVF_VERSION_11);
  UnitTrees& trees = data[0] & 1 ? trees11 : trees10;

  CXPLParserContext context(L"/nonexistent");
  context.Logger().SetEnabled(data[0] & 2);
  CXPLSingleResource resource;
  resource.SetParserContext(&context);
  auto* collection = new CXPLBaseUnitCollection();
  resource.m_pCollections.emplace_back(collection);
  collection->PreParse(&resource);
  {
    CXPLParserSAXHandler handler(trees.root, collection, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    reader.Parse(data + 1, static_cast<unsigned>(size - 1));
  }
  CXPLUnitRegistry::UnitMap& all = resource.GetUnitRegistry()->AllUnits();
  for (size_t i = 0; i < collection->GetUnitCount(); ++i) {
    CXPLBaseUnit* unit = collection->GetUnitByIndex(i);
    if (unit->GetParent() != collection) __builtin_trap();
    auto it = all.find(unit->GetID());
    if (it == all.end()) __builtin_trap();
    for (size_t j = 0; j < i; ++j)
      if (collection->GetUnitByIndex(j)->GetID() == unit->GetID() && it->second == unit)
        __builtin_trap();
    if (auto* control = dynamic_cast<CXPLControl*>(unit)) {
      if (!(control->GetWidth() > 0 && control->GetHeight() > 0)) __builtin_trap();
    }
    if (auto* group = dynamic_cast<CXPLRadioGroup*>(unit)) {
      if (group->GetRadioCount() == 0) __builtin_trap();
    }
  }
  for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    context.Logger().GetLog(i, r);
    CXPLParserLogger::FreeResult(r);
  }
  return 0;
}
