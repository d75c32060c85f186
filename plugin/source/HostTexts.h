// The two texts with which the host describes the logged-in GM. User-interface
// thread (the rights text needs COM initialised there).
#pragma once

// "%d%d%d%d%d\t%s\t%s": group id, work state, automatic accept, maximum
// automatic orders, GM id, GM name, group name (read, not kept). Missing
// numbers count as 0, missing names as empty; a name is cut to 255 bytes.
// Fills the current GM record and the GM name.
void ApplyUserInfo(const char* text);

// The rights and server map document; false (and nothing changed) when it
// is not well-formed XML or the XML parser is not available.
bool ApplyRightAndServerMap(const char* xml);
