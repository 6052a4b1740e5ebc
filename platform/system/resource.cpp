/*
 * Holds the program's resources in one list and finds them by a linear search in which the first
 * match wins. Registrars append to the list; FindResourceW returns the address of an entry as its
 * handle, from which LoadResource and SizeofResource read the data pointer and size. Nothing is
 * copied or locked on that path, and LoadStringW follows it to copy a string out.
 */
#include "platform/system/resource.h"

#include "platform/system/crt.h"

#include <vector>

namespace {

// Filled by static registrars before main; read only afterwards.
std::vector<platform::ResourceEntry>& registry() {
    // A local static is built on first use, so registrars in other source files may run in any
    // order.
    static std::vector<platform::ResourceEntry> entries;
    return entries;
}

// Identifiers are numbers held in a pointer, so they must be compared before any text is read
// through them.
bool sameName(LPCWSTR a, LPCWSTR b) {
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) {
        return a == b;
    }
    return _wcsicmp(a, b) == 0;
}

struct Module {
    int tag;
} module{0};

} // namespace

namespace platform {

ResourceRegistrar::ResourceRegistrar(const ResourceEntry* entries, std::size_t count) {
    registry().insert(registry().end(), entries, entries + count);
}

HINSTANCE moduleInstance() {
    return reinterpret_cast<HINSTANCE>(&module);
}

} // namespace platform

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
    if (instance != platform::moduleInstance() || name == nullptr || type == nullptr) {
        return nullptr;
    }
    for (const platform::ResourceEntry& entry : registry()) {
        if (sameName(entry.type, type) && sameName(entry.name, name)) {
            // Growing the list can move its entries, so a handle holds only while no more are
            // registered.
            return reinterpret_cast<HRSRC>(const_cast<platform::ResourceEntry*>(&entry));
        }
    }
    return nullptr;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
    if (resource == nullptr) {
        return nullptr;
    }
    return const_cast<void*>(reinterpret_cast<const platform::ResourceEntry*>(resource)->data);
}

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
    return resource ? reinterpret_cast<const platform::ResourceEntry*>(resource)->size : 0;
}

LPVOID LockResource(HGLOBAL data) {
    return data;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_STRING);
    if (found == nullptr || buffer == nullptr || bufferMax <= 0) {
        return 0;
    }
    const auto* text = static_cast<const WCHAR*>(LoadResource(instance, found));
    int n = 0;
    for (; n < bufferMax - 1 && text[n] != 0; ++n) {
        buffer[n] = text[n];
    }
    buffer[n] = 0;
    return n;
}
