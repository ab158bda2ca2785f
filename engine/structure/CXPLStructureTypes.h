// The flow structure as its parts give it: stories, sections, paragraphs, fragments and their
// pieces, markers and rubies, and the piece styles they use.
#pragma once
#include "engine/structure/CXPLFragment.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"
