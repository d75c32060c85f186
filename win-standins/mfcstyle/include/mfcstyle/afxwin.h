// The project's own MFC-style layer: application object, windows and
// dialogs with message maps, controls, GDI objects, folder listing and
// message boxes. Only what the customer-service plug-in uses.
#pragma once

#include "mfcstyle/controls.h"
#include "mfcstyle/dialog.h"
#include "mfcstyle/filefind.h"
#include "mfcstyle/gdi.h"
#include "mfcstyle/msgmap.h"
#include "mfcstyle/winapp.h"
#include "mfcstyle/wnd.h"
