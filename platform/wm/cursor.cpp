// The two stock cursors; the presenter shows the current one.
#include "platform/wm/presenter.h"
#include "platform/wm/window.h"

#include <atomic>

namespace {

struct Cursor {
    platform::CursorShape shape;
};
Cursor arrow{platform::CursorShape::Arrow};
Cursor wait{platform::CursorShape::Wait};

HCURSOR handleOf(Cursor& cursor) {
    return reinterpret_cast<HCURSOR>(&cursor);
}

std::atomic<HCURSOR> current{handleOf(arrow)};

} // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (instance != nullptr) {
        return nullptr; // the program carries no cursors of its own
    }
    if (name == IDC_ARROW) {
        return handleOf(arrow);
    }
    if (name == IDC_WAIT) {
        return handleOf(wait);
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    if (cursor != nullptr && cursor != handleOf(arrow) && cursor != handleOf(wait)) {
        return current.load(); // not a cursor: nothing changes
    }
    const HCURSOR previous = current.exchange(cursor);
    if (platform::Presenter* presenter = platform::presenter()) {
        // No cursor at all shows as the arrow: a touch screen has no pointer to hide.
        presenter->setCursor(cursor == handleOf(wait) ? platform::CursorShape::Wait
                                                      : platform::CursorShape::Arrow);
    }
    return previous;
}

HCURSOR GetCursor() {
    return current.load();
}
