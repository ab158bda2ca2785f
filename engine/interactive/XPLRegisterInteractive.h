// XPLRegisterInteractive: installs the functions the model and page units below this layer
// call on actions, annotations, functions and time lines (XPLInteractiveHooks). The engine's
// start-up calls it before any part is parsed; calling it again changes nothing.
#pragma once

void XPLRegisterInteractive();
