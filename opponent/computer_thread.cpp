#include "opponent/computer_thread.h"

#include "game/board.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "game/history.h"
#include "opponent/computer_move.h"
#include "opponent/search.h"
#include "platform/system/thread.h"
#include "platform/wm/window.h"

#include <atomic>

DWORD computerTapPause = 500;

namespace {

std::atomic<bool> stopRequested{false};

LPARAM tapAt(int point) {
    return MAKELPARAM(static_cast<WORD>(board[point].x), static_cast<WORD>(board[point].y));
}

// The chooser's answer is played only when it is a move of Black on the live board; a chooser
// cut short by the end of the program delivers none.
bool isBlackMove(int from, int to) {
    return isLegalSlide(livePosition().states, Black, from, to);
}

// Any legal move of Black, should a chooser ever deliver none in play. Black always has one
// when woken: every Black group that survived White's move touches an Empty point.
bool firstBlackMove(int& from, int& to) {
    Slide slides[MostSlides];
    if (legalSlides(livePosition().states, Black, slides) == 0) {
        return false;
    }
    from = slides[0].from;
    to = slides[0].to;
    return true;
}

} // namespace

bool computerStopRequested() {
    return stopRequested.load(std::memory_order_acquire);
}

void startComputerThread(HWND window) {
    if (computerThread != nullptr) {
        return;
    }
    computerEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD threadId = 0;
    computerThread = CreateThread(nullptr, 0, computerThreadMain, window, 0, &threadId);
    if (computerThread == nullptr) {
        // The next new game creates a fresh event together with its next try.
        CloseHandle(computerEvent);
        computerEvent = nullptr;
        MessageBoxW(window, u"Unable to create Quintarole AI thread.", u"Error", MB_OK);
    }
}

DWORD computerThreadMain(LPVOID parameter) {
    HWND window = static_cast<HWND>(parameter);
    // The worker keeps its own copy: the window thread wrote the handle before creating the thread
    // and may clear the shared one at the end while this thread still holds it.
    HANDLE event = computerEvent;
    for (;;) {
        if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0 || computerStopRequested()) {
            break;
        }
        ++game.computerMoveCount;
        const OpponentState state{game.opponentLevel, game.lastComputerFrom, game.lastComputerTo,
                                  game.computerMoveCount, GetTickCount()};
        const ComputerMove chosen = chooseComputerMove(livePosition(), state);
        int from = chosen.from;
        int to = chosen.to;
        if (computerStopRequested()) {
            break;
        }
        const bool moving = isBlackMove(from, to) || firstBlackMove(from, to);
        if (moving) {
            SendMessageW(window, WM_LBUTTONDOWN, ComputerTapMarker, tapAt(from));
            // The pause between the taps waits on the event rather than sleeping, so that the end
            // of the program, which signals it, does not sit out the half second.
            const DWORD paused = WaitForSingleObject(event, computerTapPause);
            if (paused == WAIT_FAILED || computerStopRequested()) {
                break;
            }
            SendMessageW(window, WM_LBUTTONDOWN, ComputerTapMarker, tapAt(to));
            game.lastComputerFrom = from;
            game.lastComputerTo = to;
        }
        ResetEvent(event);
        if (moving) {
            recordPosition(false);
        }
        game.setThinking(false);
    }
    return 0;
}

void stopComputerThread() {
    stopRequested.store(true, std::memory_order_release);
    requestSearchStop();
    if (computerThread != nullptr) {
        SetEvent(computerEvent);
        // Until the worker has ended, however long: it uses the program-wide records to the last,
        // so the program may not end under it. A search ends within a few thousand nodes of the
        // stop request, the pause between the taps at the event, a tap sent to the closing
        // window at once.
        WaitForSingleObject(computerThread, INFINITE);
    }
    CloseHandle(computerThread);
    CloseHandle(computerEvent);
    computerThread = nullptr;
    computerEvent = nullptr;
}
