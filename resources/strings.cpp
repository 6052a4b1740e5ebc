// String resources: each entry's data is a terminated UTF-16 text.
#include "platform/system/resource.h"
#include "resources/ids.h"

#include <iterator>

namespace {

// N counts the terminator, so u"Game" gives N = 5 and 10 bytes. Pass literals: their static
// storage keeps the entry's pointer valid.
template <std::size_t N> platform::ResourceEntry text(UINT id, const char16_t (&value)[N]) {
    return {RT_STRING, MAKEINTRESOURCEW(id), value, static_cast<DWORD>(N * sizeof(char16_t))};
}

const platform::ResourceEntry entries[] = {
    text(StringTitle, u"Quintarole"),
    text(StringWindowClass, u"QUINTAROLE"),
    text(StringToolsMenu, u"Tools"),
    text(StringGameMenu, u"Game"),
};

// Stays below entries, since initialisation here follows declaration order.
platform::ResourceRegistrar registrar(entries, std::size(entries));

} // namespace
