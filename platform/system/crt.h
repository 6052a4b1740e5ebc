// The run-time library's text and number helpers, as the handheld's C library has them.
#pragma once

#include "platform/system/types.h"

#include <cstdlib>
#include <string>

// The classic linear congruential generator: state = state * 214013 + 2531011, result
// (state >> 16) & 0x7FFF. These replace the C library's rand and srand for the whole program, so
// that the computer's opening replies come out the same everywhere. They are declared by the C
// library's own header, and take its noexcept or lack of one as it declares them.
constexpr int RAND_MAX_HANDHELD = 0x7FFF;

// wsprintfW: %s (a UTF-16 string), %i and %d (int), %u, %x, %c and %%; at most 1024 characters
// with the terminator, as the platform's limit. Returns the characters written.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
WCHAR* wcsncpy(WCHAR* destination, const WCHAR* source, std::size_t count);
std::size_t wcslen(const WCHAR* text);
int wcscmp(const WCHAR* a, const WCHAR* b);
int _wcsicmp(const WCHAR* a, const WCHAR* b);

namespace platform {
std::string toUtf8(const WCHAR* text, int length = -1);
std::u16string toUtf16(const std::string& text);
} // namespace platform
