// Case folding for the store's names: key names, value names, database names and
// case-insensitive sort keys compare in their folded form.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Simple case folding of all of Unicode (each code point to one code point).
char32_t foldCase(char32_t c);
std::u16string foldText(std::u16string_view text);

} // namespace platform
