// The program in a web page: the handheld program's WinMain on a worker thread of the page, over
// the browser presenter, with the fonts and the store where the page put them.
#include "app/web_analysis.h"
#include "platform/store/store.h"
#include "platform/system/resource.h"
#include "platform/browser/web_presenter.h"
#include "platform/browser/web_store.h"
#include "platform/wm/presenter.h"
#include "platform/wm/window.h"
#include "shell/main_window.h"

#include <emscripten/em_asm.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A point of the load on the page's timeline (performance marks, which web/test/measure.mjs reads),
// timed here: the page's thread may be busy when it takes the mark.
void mark(const char* name) {
    const double at = EM_ASM_DOUBLE({ return performance.timeOrigin + performance.now(); });
    MAIN_THREAD_ASYNC_EM_ASM(
        { performance.mark(UTF8ToString($0), {startTime : $1 - performance.timeOrigin}); }, name, at);
}

} // namespace

int main() {
    mark("quintarole:main");
    setenv("QUINTAROLE_FONT_DIR", QUINTAROLE_WEB_FONT_DIR, 1);
    platform::web::mountStore(QUINTAROLE_WEB_STORE_DIR);
    mark("quintarole:store");
    platform::web::writeStoreThrough();
    platform::web::holdStoreCopies();
    platform::setStoreDirectory(QUINTAROLE_WEB_STORE_DIR);
    // The presenter stays in place to the end: a worker still running may wake it until then.
    static platform::web::WebPresenter presenter;
    presenter.setPoll(app::pollWebAnalysis);
    platform::setPresenter(&presenter);
    const int status = WinMain(platform::moduleInstance(), nullptr, nullptr, SW_SHOW);
    platform::web::releaseStoreCopies(); // a program that ended before its first frame
    std::fflush(stdout);
    std::fflush(stderr);
    MAIN_THREAD_ASYNC_EM_ASM({ Module.quintarole.ended($0); }, status);
    // The main window's end has waited for the computer's thread, so the runtime may end with
    // the program's own threads stopped.
    return status;
}
