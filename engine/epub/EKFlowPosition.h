// A place in a chapter's flow, as the chapter layout, the chapters and the reader kit name it.
#pragma once

struct __EKFLOWPOSITION {
  long lMainIndex = 0;  // piece index in the chapter
  long lSubIndex = 0;   // character offset within the piece
};
