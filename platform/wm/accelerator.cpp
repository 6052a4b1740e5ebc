// Keyboard accelerators: tables of ACCEL from the module's resources.
#include "platform/system/resource.h"
#include "platform/wm/internal.h"

#include <map>

namespace {

struct Table {
    const ACCEL* entries;
    std::size_t count;
};

// Tables live as long as the resources they read; one per resource.
std::map<HRSRC, Table>& tables() {
    static auto* all = new std::map<HRSRC, Table>();
    return *all;
}

const Table* tableOf(HACCEL handle) {
    for (const auto& [resource, table] : tables()) {
        if (reinterpret_cast<HACCEL>(const_cast<Table*>(&table)) == handle) {
            return &table;
        }
    }
    return nullptr;
}

} // namespace

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    HRSRC found = FindResourceW(instance, name, RT_ACCELERATOR);
    if (found == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const DWORD size = SizeofResource(instance, found);
    const auto* entries = static_cast<const ACCEL*>(LockResource(LoadResource(instance, found)));
    if (entries == nullptr || size == 0 || size % sizeof(ACCEL) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(platform::wm::state().mutex);
    auto [it, added] = tables().try_emplace(found, Table{entries, size / sizeof(ACCEL)});
    return reinterpret_cast<HACCEL>(&it->second);
}

int TranslateAcceleratorW(HWND window, HACCEL handle, LPMSG msg) {
    if (msg == nullptr || window == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)) {
        return 0;
    }
    WORD command = 0;
    bool matched = false;
    {
        std::lock_guard lock(platform::wm::state().mutex);
        const Table* table = tableOf(handle);
        if (table == nullptr) {
            return 0;
        }
        const bool control = platform::wm::state().control;
        const bool shift = platform::wm::state().shift;
        for (std::size_t i = 0; i < table->count && !matched; ++i) {
            const ACCEL& entry = table->entries[i];
            if ((entry.fVirt & FVIRTKEY) != 0) {
                matched = msg->message == WM_KEYDOWN && entry.key == msg->wParam &&
                          ((entry.fVirt & FCONTROL) != 0) == control &&
                          ((entry.fVirt & FSHIFT) != 0) == shift && (entry.fVirt & FALT) == 0;
            } else {
                matched = msg->message == WM_CHAR && entry.key == msg->wParam;
            }
            command = entry.cmd;
        }
    }
    if (!matched || !IsWindow(window)) {
        return 0;
    }
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}
