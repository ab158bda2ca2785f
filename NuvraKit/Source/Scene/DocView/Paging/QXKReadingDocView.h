// The scene's document views: the fixed-page view and the reflow view, which derives from it.
#pragma once
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingReflowDocView.h"

/// The scene holds either view through their common base.
using QXKReadingDocView = QXKDocView;
