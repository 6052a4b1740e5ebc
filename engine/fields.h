// What every command of the protocol does with its fields: numbers read whole, and the one
// error line of a refused query.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

// The answer is "error: " and the reason; false, for the caller to return.
inline bool fail(std::string& answer, std::string_view reason) {
    answer = "error: ";
    answer += reason;
    return false;
}

// A number in decimal, the whole field and nothing else (no '+'), from low to high.
// The bounds take the value's type.
template <typename Number>
bool parseNumber(std::string_view field, std::type_identity_t<Number> low, std::type_identity_t<Number> high,
                 Number& value) {
    if (field.empty() || field.front() == '+') {
        return false;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size() && value >= low && value <= high;
}
