#include "support/program_records.h"

#include "game/board.h"
#include "game/game_record.h"
#include "game/handles.h"
#include "game/history.h"
#include "opponent/analysis_board.h"
#include "opponent/computer_thread.h"
#include "opponent/root_moves.h"
#include "opponent/search.h"
#include "platform/store/store.h"
#include "platform/system/crt.h"
#include "platform/system/thread.h"
#include "platform/wm/internal.h" // the window thread's own records, to put them back
#include "platform/wm/presenter.h"
#include "records/dialogs.h"
#include "records/scoreboard.h"
#include "shell/main_window.h"
#include "shell/render.h"
#include "shell/shell_state.h"
#include "support/windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace testsupport {

namespace {

// What the records held at the start; the game record (with its atomic flag) starts from its
// own initial values instead.
struct Records {
    BoardPoint board[PointCount];
    HistoryRing history;
    HINSTANCE appInstance;
    HWND menuBar;
    HANDLE computerThread;
    HANDLE computerEvent;
    AnalysisPoint analysisBoard[PointCount];
    AnalysisSets analysisSets;
    RootMoveList rootMoves;
    DWORD computerTapPause;
    std::int32_t iterationDepth;
    std::uint64_t searchNodeCount;
    SearchReport lastSearchReport;
    WCHAR ownerName[OwnerNameLength];
    HANDLE scoreDbHandle;
    std::int32_t optionsTournament;
    ScoreRecordBuffer scoreboardRecord;
    HWND scoreboardLists[4];
    HBITMAP backBuffer;
    SHACTIVATEINFO activateInfo;
    HCURSOR savedCursor;
};

// The environment the tests change: where the store, the runtime folder and the fonts are.
constexpr const char* TestedEnvironment[] = {
    "HOME",    "XDG_DATA_HOME",  "XDG_RUNTIME_DIR", "QUINTAROLE_STORE", "QUINTAROLE_FONT_DIR",
    "DISPLAY", "SDL_AUDIODRIVER"};
std::vector<std::optional<std::string>>& initialEnvironment() {
    static std::vector<std::optional<std::string>> values;
    return values;
}

Records& initial() {
    static Records records{};
    return records;
}

// The window thread's windows, timers and queue: every window the test left is destroyed, and
// what it left queued is dropped, so that the next test's queue starts empty and open.
void restoreWindowThread() {
    namespace wm = platform::wm;
    for (;;) {
        HWND left = nullptr;
        {
            std::lock_guard lock(wm::state().mutex);
            for (HWND top : wm::state().topLevels) {
                if (wm::Window* w = wm::find(top); w != nullptr && w->thread == GetCurrentThreadId()) {
                    left = top;
                    break;
                }
            }
        }
        if (left == nullptr || !DestroyWindow(left)) {
            break;
        }
    }
    std::lock_guard lock(wm::state().mutex);
    auto& timers = wm::state().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [](const wm::Timer& t) { return t.thread == GetCurrentThreadId(); }),
                 timers.end());
    if (wm::ThreadQueue* queue = wm::existingQueue(GetCurrentThreadId()); queue != nullptr) {
        queue->posted.clear();
        queue->quitPosted = false;
        queue->quitCode = 0;
        queue->closed = false;
    }
    wm::state().capture = nullptr;
    wm::state().pointerCaptured = false;
    wm::state().okPressed = false;
    wm::state().control = false;
    wm::state().shift = false;
}

// Hands each record and its saved copy to `move`.
template <class Move> void eachRecord(Records& r, Move move) {
    move(r.board, board);
    move(r.history, history);
    move(r.appInstance, appInstance);
    move(r.menuBar, menuBar);
    move(r.computerThread, computerThread);
    move(r.computerEvent, computerEvent);
    move(r.analysisBoard, analysisBoard);
    move(r.analysisSets, analysisSets);
    move(r.rootMoves, rootMoves);
    move(r.computerTapPause, computerTapPause);
    move(r.iterationDepth, iterationDepth);
    move(r.searchNodeCount, searchNodeCount);
    move(r.lastSearchReport, lastSearchReport);
    move(r.ownerName, ownerName);
    move(r.scoreDbHandle, scoreDbHandle);
    move(r.optionsTournament, optionsTournament);
    move(r.scoreboardRecord, scoreboardRecord);
    move(r.scoreboardLists, scoreboardLists);
    move(r.backBuffer, backBuffer);
    move(r.activateInfo, activateInfo);
    move(r.savedCursor, savedCursor);
}

template <class T> void assign(T& to, const T& from) {
    if constexpr (std::is_array_v<T>) {
        std::copy(std::begin(from), std::end(from), std::begin(to));
    } else {
        to = from;
    }
}

} // namespace

void rememberProgramRecords() {
    eachRecord(initial(), [](auto& saved, const auto& live) { assign(saved, live); });
    for (const char* name : TestedEnvironment) {
        const char* value = std::getenv(name);
        initialEnvironment().push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
}

void restoreProgramRecords() {
    eachRecord(initial(), [](const auto& saved, auto& live) { assign(live, saved); });
    std::destroy_at(&game);
    std::construct_at(&game);
    clearSearchStop();
    srand(1); // the run-time library's first state
    wmtest::handler = nullptr;
    restoreWindowThread();
    wmtest::seen.clear(); // what the windows' destruction told them too
    platform::setPresenter(nullptr);
    platform::closeStore();
    for (std::size_t i = 0; i < std::size(TestedEnvironment); ++i) {
        if (const auto& value = initialEnvironment()[i]) {
            setenv(TestedEnvironment[i], value->c_str(), 1);
        } else {
            unsetenv(TestedEnvironment[i]);
        }
    }
}

} // namespace testsupport
