// DevDrawUnits: the unit-drawing commands of the devdraw program. "res PATH" reads a resource
// part through the parser context and its resource tree; "unit ID PARAM A B C D E F" draws
// that part's graphic unit ID with draw parameter PARAM (0: none) under the matrix.
#pragma once
#include "tools/devdraw/DevDrawScript.h"

#include <memory>

namespace devdraw {

class UnitCommands : public ExtraCommands {
 public:
  UnitCommands();
  ~UnitCommands() override;
  int Run(const std::vector<std::string>& words, ICPKOutputSystem* device,
          std::string& error) override;

 private:
  struct Part;
  std::unique_ptr<Part> m_part;
};

}  // namespace devdraw
