#include "shell/game_control.h"

#include "game/board.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "game/history.h"
#include "game/moves.h"
#include "opponent/computer_thread.h"
#include "platform/system/sound.h"
#include "platform/wm/window.h"
#include "records/dialogs.h"
#include "records/scoreboard.h"
#include "records/settings.h"
#include "shell/main_window.h"
#include "shell/render.h"
#include "shell/shell_state.h"

namespace {

// Asks how a tournament game ends. A question that could not be shown counts as Cancel: a game
// must never be scored as lost because a dialog failed to open.
INT_PTR askTournamentQuit(HWND window) {
    const INT_PTR answer = showModalDialog(window, TournamentDialog, tournamentQuitDialogProc);
    if (answer == TournamentDraw || answer == TournamentGiveUp) {
        return answer;
    }
    return IDCANCEL;
}

} // namespace

void startNewGame(HWND window) {
    game.status = InPlay;
    game.setThinking(false);
    game.selectedPoint = -1;
    game.computerMoveCount = 0;
    game.drawAgreed = 0;

    PlaySoundW(nullptr, nullptr, SND_ASYNC);
    setStartPosition();
    sayStatusAgain();
    InvalidateRect(window, nullptr, FALSE);

    HDC dc = GetDC(window);
    drawStones(dc);
    recordPosition(true);
    ReleaseDC(window, dc);

    KillTimer(window, ComputerTimer);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));

    game.opponentLevel = readOpponentLevel();
    game.scoreSlot = scoreSlotFor(game.opponentLevel);
    DWORD tournament = 0;
    if (!accessSetting(u"Tournament", &tournament, ReadSetting)) {
        tournament = 0;
    }
    game.tournamentMode = static_cast<std::int32_t>(tournament);
    game.computerPlays = game.opponentLevel == Human ? 0 : 1;
    DWORD soundOff = 0;
    game.gameOverSoundOff = accessSetting(u"Gameover Sound", &soundOff, ReadSetting) && soundOff == 1 ? 1 : 0;

    if (game.computerPlays) {
        startComputerThread(window);
        // Without a worker nobody would ever play Black and the game would wait for ever; the
        // players then move both sides until a later new game manages to start the worker.
        if (computerThread == nullptr) {
            game.computerPlays = 0;
        }
    }
    updateMenuBarButtons();
}

void newGameCommand(HWND window) {
    if (game.status == InPlay && game.tournamentMode != 0 && game.computerMoveCount > 0) {
        const INT_PTR answer = askTournamentQuit(window);
        if (answer == IDCANCEL) {
            return;
        }
        if (answer == TournamentDraw) {
            game.drawAgreed = 1;
        } else {
            game.drawAgreed = 0;
            game.winner = Black;
        }
        recordTournamentResult();
    }
    startNewGame(window);
}

void quitGameCommand(HWND window) {
    const INT_PTR answer = askTournamentQuit(window);
    if (answer == IDCANCEL) {
        return;
    }
    game.status = GameOverPending;
    if (answer == TournamentDraw) {
        game.drawAgreed = 1;
    } else {
        game.drawAgreed = 0;
        game.winner = Black;
    }
    InvalidateRect(window, &statusRect, FALSE);
}

void gameOverStep() {
    game.status = GameOverShown;
    if (!game.gameOverSoundOff) {
        PlaySoundW(u"IDR_GAMEOVER", appInstance, SND_RESOURCE | SND_ASYNC);
    }
    if (game.tournamentMode != 0) {
        recordTournamentResult();
    }
    if (game.winner == White && positionDiffersFromHistory()) {
        recordPosition(false);
    }
}
