// The window layer in one include: windows and message maps, dialogs,
// the message loop and module, control classes, custom and owner draw,
// dialog resizing, the sortable list view, the hyperlink, the colour dialog,
// the simple array and the message-box seam.
#pragma once

#include "atlwtl/appmodule.h"
#include "atlwtl/axhost.h"
#include "atlwtl/colordialog.h"
#include "atlwtl/controls.h"
#include "atlwtl/customdraw.h"
#include "atlwtl/dialogimpl.h"
#include "atlwtl/dialogresize.h"
#include "atlwtl/hyperlink.h"
#include "atlwtl/image.h"
#include "atlwtl/messagebox.h"
#include "atlwtl/messageloop.h"
#include "atlwtl/msgmap.h"
#include "atlwtl/simplearray.h"
#include "atlwtl/sortlistview.h"
#include "atlwtl/window.h"
#include "atlwtl/windowimpl.h"
