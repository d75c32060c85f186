// UTF-8 to GB2312 for log lines of the second game's texts. Any thread.
#pragma once

// The converted text (the caller frees it with free()), or null when the
// text does not convert.
char* u2g(const char* text);
