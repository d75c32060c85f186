// The window layer in one include: windows and message maps, dialogs,
// the message loop and module, control classes, custom and owner draw,
// dialog resizing and the message-box seam.
#pragma once

#include "atlwtl/appmodule.h"
#include "atlwtl/controls.h"
#include "atlwtl/customdraw.h"
#include "atlwtl/dialogimpl.h"
#include "atlwtl/dialogresize.h"
#include "atlwtl/messagebox.h"
#include "atlwtl/messageloop.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/window.h"
#include "atlwtl/windowimpl.h"
