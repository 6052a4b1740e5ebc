// Window classes: registered by name, found by name or atom.
#include "platform/system/crt.h"
#include "platform/system/thread.h"
#include "platform/wm/internal.h"

namespace platform::wm {

// Takes no lock itself, so the caller must hold state().mutex, as the three functions below do.
// Null finds nothing. The returned pointer shares ownership, so the entry outlives its removal
// from the list while someone still holds it.
std::shared_ptr<WindowClass> findClass(LPCWSTR name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& entry : state().classes) {
        // An atom arrives as a small number in the pointer and is compared as a number, since
        // reading it as text would follow a bad address. Names match without regard to case.
        if (IS_INTRESOURCE(name) ? entry->atom == reinterpret_cast<std::uintptr_t>(name)
                                 : _wcsicmp(entry->name.c_str(), name) == 0) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace platform::wm

using namespace platform::wm;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->lpfnWndProc == nullptr ||
        windowClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(state().mutex);
    if (findClass(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto entry = std::make_shared<WindowClass>();
    entry->name = windowClass->lpszClassName;
    entry->info = *windowClass;
    // The copied info still points at the caller's text, which may vanish after the call. Pointing
    // it at the entry's own name keeps what GetClassInfoW hands out valid as long as the class
    // lives.
    entry->info.lpszClassName = entry->name.c_str();
    entry->atom = state().nextAtom++;
    state().classes.push_back(entry);
    return entry->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    std::lock_guard lock(state().mutex);
    auto entry = findClass(className);
    if (!entry) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // A class stays registered while a window in the table uses it; empty slots are skipped.
    for (const auto& slot : state().slots) {
        if (slot && slot->windowClass == entry) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    std::erase(state().classes, entry);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* windowClass) {
    std::lock_guard lock(state().mutex);
    auto entry = findClass(className);
    if (!entry || windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *windowClass = entry->info;
    return TRUE;
}
