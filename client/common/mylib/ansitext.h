// Small text helpers of the control wrappers. Narrow texts are in the system
// code page (GBK here); any thread.
#pragma once

#include <cstddef>
#include <string>

// The longest prefix of at most `maxBytes` bytes of `text` that does not end
// inside a double-byte character.
std::size_t FitAnsiBytes(const char* text, std::size_t length, std::size_t maxBytes);

// Conversions through UTF-16; empty when the text cannot be converted.
std::wstring AnsiTextToWide(const std::string& text);
std::string AnsiTextToUtf8(const std::string& text);
