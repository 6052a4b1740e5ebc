#include "platform/system/announce.h"

#include "platform/wm/presenter.h"

namespace platform {

void announce(LPCWSTR text) {
    Presenter* current = presenter();
    if (text != nullptr && text[0] != 0 && current != nullptr) {
        current->announce(text);
    }
}

} // namespace platform
