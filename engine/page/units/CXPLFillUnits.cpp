// Tables, patterns and shadings: what each frees and answers.
#include "engine/page/units/CXPLFillUnits.h"

CXPLTableCell::~CXPLTableCell() = default;
CXPLTableRow::~CXPLTableRow() = default;
CXPLTable::~CXPLTable() = default;
CXPLPattern::~CXPLPattern() = default;
CXPLAxialShd::~CXPLAxialShd() = default;
CXPLRadialShd::~CXPLRadialShd() = default;
CXPLTriShd::~CXPLTriShd() = default;
