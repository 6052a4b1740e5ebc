/*
 * Keeps one process-wide random sequence and gives text helpers for zero-terminated UTF-16:
 * length, copy, comparison, formatting and conversion to and from UTF-8. Only the random state is
 * shared between calls; the other functions work on their arguments alone. The formatter writes
 * numbers as ASCII with snprintf and widens them, and toUtf8 measures its input with wcslen when
 * the length is negative. Both converters turn malformed input into U+FFFD and go on, so neither
 * reports a failure.
 */
#include "platform/system/crt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
// Starts as after srand(1), so a program that never seeds still gets a repeatable sequence.
std::atomic<unsigned int> randomState{1};
}

// As the C library declares them: some say noexcept (glibc), some do not (musl).
extern "C" int rand(void) noexcept(noexcept(::rand())) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the new
    // state is 2745024, and bits 16 to 30 of it give 41.
    unsigned int state = randomState.load(std::memory_order_relaxed) * 214013u + 2531011u;
    randomState.store(state, std::memory_order_relaxed);
    return static_cast<int>((state >> 16) & 0x7FFF);
}

extern "C" void srand(unsigned int seed) noexcept(noexcept(::srand(0u))) {
    randomState.store(seed, std::memory_order_relaxed);
}

std::size_t wcslen(const WCHAR* text) {
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Exactly count characters are written: u"ab" with count 4 gets two zeros after it, but with count
// 2 gets no terminator, so the caller must add one.
WCHAR* wcsncpy(WCHAR* destination, const WCHAR* source, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && source[i] != 0; ++i) {
        destination[i] = source[i];
    }
    for (; i < count; ++i) {
        destination[i] = 0;
    }
    return destination;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// Folds only A to Z; other letters, accented ones included, must match exactly.
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    auto lower = [](WCHAR c) -> int { return (c >= u'A' && c <= u'Z') ? c + 32 : c; };
    while (*a != 0 && lower(*a) == lower(*b)) {
        ++a;
        ++b;
    }
    return lower(*a) - lower(*b);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    constexpr int limit = 1024; // the platform's limit, terminator included
    va_list args;
    va_start(args, format);
    int n = 0;
    // Characters past the limit are dropped while parsing goes on, which leaves place 1023 for the
    // terminator. The buffer's real size is not known here.
    auto put = [&](WCHAR c) {
        if (n < limit - 1) {
            buffer[n++] = c;
        }
    };
    auto putAscii = [&](const char* text) {
        for (; *text != 0; ++text) {
            put(static_cast<WCHAR>(*text));
        }
    };
    for (const WCHAR* f = format; *f != 0; ++f) {
        if (*f != u'%') {
            put(*f);
            continue;
        }
        // Widths and flags are not parsed: %5d comes out as written and takes no argument.
        ++f;
        char number[32];
        switch (*f) {
        case u's': {
            const WCHAR* text = va_arg(args, const WCHAR*);
            for (const WCHAR* t = text ? text : u"(null)"; *t != 0; ++t) {
                put(*t);
            }
            break;
        }
        case u'i':
        case u'd':
            std::snprintf(number, sizeof number, "%d", va_arg(args, int));
            putAscii(number);
            break;
        case u'u':
            std::snprintf(number, sizeof number, "%u", va_arg(args, unsigned int));
            putAscii(number);
            break;
        case u'x':
            std::snprintf(number, sizeof number, "%x", va_arg(args, unsigned int));
            putAscii(number);
            break;
        case u'c':
            put(static_cast<WCHAR>(va_arg(args, int)));
            break;
        case u'%':
            put(u'%');
            break;
        case 0:
            // Steps back so that the loop's own step lands on the terminator, not past it.
            --f; // a lone % at the end
            break;
        default:
            put(u'%');
            put(*f);
            break;
        }
    }
    va_end(args);
    buffer[n] = 0;
    return n;
}

namespace platform {

std::string toUtf8(const WCHAR* text, int length) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    const std::size_t n = length < 0 ? wcslen(text) : static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        }
        // The lead byte is always consumed, so the loop advances; a byte that breaks a sequence is
        // not, and is decoded afresh: C3 41 gives U+FFFD, then A.
        ++i;
        bool valid = b < 0x80 || extra > 0;
        for (std::size_t k = 0; k < extra; ++k, ++i) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            // 0x1F600 leaves 0xF600, split into the high ten bits 0x3D and the low ten bits 0x200:
            // D83D DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace platform
