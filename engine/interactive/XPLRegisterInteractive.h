// XPLRegisterInteractive: sets the hooks the model and page units below this layer call on
// actions, annotations, functions and time lines (XPLInteractiveHooks.h). The part schemas'
// registration calls it before any part is parsed; calling it again changes nothing.
#pragma once

void XPLRegisterInteractive();
