// Accelerator table 3: Ctrl+A opens About, Ctrl+Q closes the program.
#include "platform/system/resource.h"
#include "platform/wm/window.h"
#include "resources/ids.h"

#include <iterator>

namespace {

// With FVIRTKEY the letters are virtual key codes, so Caps Lock makes no difference.
const ACCEL accelerators[] = {
    {FCONTROL | FVIRTKEY, 'A', CommandAbout},
    {FCONTROL | FVIRTKEY, 'Q', CommandClose},
};

const platform::ResourceEntry entries[] = {
    {RT_ACCELERATOR, MAKEINTRESOURCEW(AcceleratorTable), accelerators,
     static_cast<DWORD>(sizeof(accelerators))},
};

// Its constructor registers the table during static initialization, so entries has to be defined
// above it.
platform::ResourceRegistrar registrar(entries, std::size(entries));

} // namespace
