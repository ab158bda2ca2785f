// The unit-drawing commands: a resource part read as a document's part is, and its units
// drawn through their own drawing road onto the script's page.
#include "tools/devdraw/DevDrawUnits.h"

#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace devdraw {

// Adds two commands to the script player: one parses a resource file into a Part, the other looks
// up a graphic unit in it and draws it on the player's device. The Part is kept between calls, so
// res must come before unit and can be used once per script. Run answers with the codes the player
// expects: 0, 1 or 2.
struct UnitCommands::Part {
  // Declared before the resource, which holds a pointer to it, so it is destroyed after it.
  CXPLParserContext context{L"/nonexistent"};
  CXPLSingleResource resource;
};

UnitCommands::UnitCommands() = default;
// Defined here, where Part is complete; the header only declares it, and unique_ptr needs the full
// type to delete it.
UnitCommands::~UnitCommands() = default;

namespace {

constexpr std::streamsize kMaxPartBytes = 1 << 20;

// Same test as the player's numbers, but with a fixed bound of 1e6, as the script's limits are not
// passed to Run.
bool ReadNumber(const std::string& w, double& out) {
  char* end = nullptr;
  out = std::strtod(w.c_str(), &end);
  return !w.empty() && *end == '\0' && std::isfinite(out) && std::fabs(out) <= 1e6;
}

}  // namespace

int UnitCommands::Run(const std::vector<std::string>& w, ICPKOutputSystem* device,
                      std::string& error) {
  if (w[0] == "res") {
    // The comma expression stores the message and then returns 2.
    if (w.size() != 2) return error = "res takes a file", 2;
    if (m_part) return error = "one resource part per script", 2;
    std::ifstream in(w[1], std::ios::binary);
    if (!in) return error = "cannot read " + w[1], 2;
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (static_cast<std::streamsize>(xml.size()) > kMaxPartBytes)
      return error = w[1] + " is larger than 1 MiB", 2;
    // Created before parsing because the handler fills the resource through pointers into it.
    m_part.reset(new Part());
    XPLRegisterSchemaTrees();
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
    if (!trees) return error = "no parser trees", 2;
    m_part->context.Logger().SetEnabled(true);
    m_part->resource.SetParserContext(&m_part->context);
    CXPLParserSAXHandler handler(trees->GetResourceParserTree(), &m_part->resource,
                                 &m_part->context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    if (reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                     static_cast<unsigned>(xml.size())) != 0)
      return error = w[1] + " is no resource part", 2;
    return 0;
  }
  if (w[0] == "unit") {
    if (w.size() != 9) return error = "unit takes an id, a draw parameter and a matrix", 2;
    if (!m_part) return error = "unit before res", 2;
    // Holds the id, the draw parameter and six matrix numbers: "unit 5 0 1 0 0 1 0 0" draws unit 5
    // with no parameter under the identity.
    double v[8];
    for (int i = 0; i < 8; ++i)
      if (!ReadNumber(w[1 + i], v[i])) return error = "bad number '" + w[1 + i] + "'", 2;
    auto& units = m_part->resource.GetUnitRegistry()->AllUnits();
    auto found = units.find(static_cast<long>(v[0]));
    // An id that belongs to another kind of unit gives null from the cast and is reported like a
    // missing one.
    auto* unit = found == units.end() ? nullptr : dynamic_cast<CXPLGraphicUnit*>(found->second);
    if (!unit) return error = "no graphic unit " + w[1], 2;
    CXPLDrawParam* param = nullptr;
    // Zero leaves param null; any other value must name a draw parameter.
    if (v[1] != 0) {
      auto p = units.find(static_cast<long>(v[1]));
      param = p == units.end() ? nullptr : dynamic_cast<CXPLDrawParam*>(p->second);
      if (!param) return error = "no draw parameter " + w[2], 2;
    }
    __DK_MATRIX m;
    m.a = static_cast<float>(v[2]);
    m.b = static_cast<float>(v[3]);
    m.c = static_cast<float>(v[4]);
    m.d = static_cast<float>(v[5]);
    m.e = static_cast<float>(v[6]);
    m.f = static_cast<float>(v[7]);
    unit->Draw(device, m, param);
    return 0;
  }
  // Lets the player report the word as an unknown command.
  return 1;
}

}  // namespace devdraw
