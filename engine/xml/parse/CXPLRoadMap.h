// The road map belongs to the model's resources; the context makes one over its container.
#pragma once
#include "engine/model/resource/CXPLRoadMap.h"
