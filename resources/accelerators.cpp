// Accelerator table 3: Ctrl+A opens About, Ctrl+Q closes the program.
#include "platform/system/resource.h"
#include "platform/wm/window.h"

#include <iterator>

namespace {

const ACCEL accelerators[] = {
    {FCONTROL | FVIRTKEY, 'A', 40003},
    {FCONTROL | FVIRTKEY, 'Q', 1},
};

const platform::ResourceEntry entries[] = {
    {RT_ACCELERATOR, MAKEINTRESOURCEW(3), accelerators, static_cast<DWORD>(sizeof(accelerators))},
};

platform::ResourceRegistrar registrar(entries, std::size(entries));

} // namespace
