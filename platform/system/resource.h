// Resources of a program module, in formats of our own. Each part of resources/ registers its
// entries with a static ResourceRegistrar; the module instance finds them by type and name.
#pragma once

#include "platform/system/types.h"

// Resource types (the platform's numbers; names like u"WAVE" are strings).
inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10); // the menu-bar layout (SHMENUBAR)

namespace platform {

// type and name are each an identifier (MAKEINTRESOURCEW) or a UTF-16 string, compared without
// regard to case. data points to the resource's bytes or to a record of our own format.
struct ResourceEntry {
    LPCWSTR type;
    LPCWSTR name;
    const void* data;
    DWORD size;
};

struct ResourceRegistrar {
    ResourceRegistrar(const ResourceEntry* entries, std::size_t count);
};

// The instance handle of the program module that holds every registered resource.
HINSTANCE moduleInstance();

} // namespace platform

HRSRC FindResourceW(HINSTANCE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
// Copies string resource id into buffer (at most bufferMax - 1 characters and a terminator);
// returns the number of characters copied, 0 when there is no such string.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);
