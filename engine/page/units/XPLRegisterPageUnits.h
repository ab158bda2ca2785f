// XPLRegisterPageUnits: sets what the document below this layer asks of the page units
// (XPLPageHooks.h). The part schemas' registration calls it before any document is opened;
// calling it again changes nothing.
#pragma once

void XPLRegisterPageUnits();
