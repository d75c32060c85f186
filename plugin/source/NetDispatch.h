// Routing of the commands that the host hands over to the main panel's
// window messages. Runs on the host's dispatch thread: commands that carry a
// pointer are sent (the panel reads them while the dispatch waits), the
// others posted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "zNullCmd.h"

// A command's GM-name field (32 bytes) names this GM: it equals the GM name
// as cut to the field. An empty GM name matches nothing.
bool IsForThisGm(const char* field, const std::string& gmName);

// Routes one command of `length` bytes; always 0.
int DispatchNetCommand(const Cmd::t_NullCmd* command, std::size_t length);

// Shows the forced log-off box on the user-interface thread without making
// the calling (dispatch) thread wait, then runs `then` there once the box was
// dismissed; `then` tells the panel (WM_FORCED_LOGOFF). Set by the library
// start; tests may replace it. Without a notifier `then` runs at once.
using ForcedLogoffNotifier = std::function<void(std::function<void()> then)>;
void SetForcedLogoffNotifier(ForcedLogoffNotifier notifier);
