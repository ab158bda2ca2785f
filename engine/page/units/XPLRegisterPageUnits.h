// XPLRegisterPageUnits: installs what the document below this layer asks of the page units
// (XPLPageHooks). The engine's start-up calls it before any document is opened; calling it
// again changes nothing.
#pragma once

void XPLRegisterPageUnits();
