// The unit-id allocator belongs to the model's bases; the context reaches it through here.
#pragma once
#include "engine/model/base/CXPLIDBase.h"
