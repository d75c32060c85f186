// Pinyin initials of the level-1 Chinese characters of GB2312 texts (server
// and zone names). Pure functions; any thread.
#pragma once

#include <string>

// Empties `result`, then appends one capital letter per level-1 character of
// `text` (GB2312 bytes), in order; every other character adds nothing.
void GetPinyinInitials(std::string text, std::string& result);
// Sets `letter` to the initial of a GB2312 position code (zone * 100 +
// position); leaves it unchanged for a code outside the level-1 characters.
void GetPinyinInitial(int code, std::string& letter);
