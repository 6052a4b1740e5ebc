/*
 * Runs the game's four dialogs: an information page, the question asked on quitting a tournament,
 * the options and the scoreboard. Each procedure sets its dialog up on WM_INITDIALOG, then answers
 * WM_COMMAND until EndDialog hands a result to whoever opened it. The options are read from the
 * settings at opening and written back only on IDOK. The scoreboard is one table spread over four
 * list boxes, so its rows are added and selected in all four together; their handles and the
 * record last read stay in globals between messages.
 */
#include "records/dialogs.h"

#include "game/game_record.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/menubar/shell.h"
#include "platform/store/store.h"
#include "platform/system/crt.h"
#include "records/scoreboard.h"
#include "records/settings.h"
#include "resources/ids.h"

#include <cstdio>

// Follows the tournament box while the options dialog is open. Only 1 counts as on, and IDOK saves
// the state of the box itself, not this value.
std::int32_t optionsTournament = 0;
ScoreRecordBuffer scoreboardRecord{};
// Columns of the scoreboard: 0 holds the opponents' names, 1 to 3 the wins, losses and draws.
HWND scoreboardLists[4] = {};

namespace {

void makeFullScreen(HWND dialog) {
    SHINITDLGINFO info{};
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = dialog;
    // The done button reaches the dialog as WM_COMMAND with IDOK, so a procedure that calls this
    // has to handle IDOK.
    info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&info);
}

void giveEmptyMenuBar(HWND dialog) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = dialog;
    info.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&info);
}

bool isChecked(HWND dialog, int id) {
    return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void showOwnerName(HWND dialog) {
    catchUpOwnerName();
    // Index -1 appends the name at the end of the list. The call belongs in WM_INITDIALOG only, as
    // a second one would add a second entry.
    SendDlgItemMessageW(dialog, OwnerBox, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(ownerName));
    SendDlgItemMessageW(dialog, OwnerBox, CB_LIMITTEXT, 35, 0);
    SendDlgItemMessageW(dialog, OwnerBox, CB_SETCURSEL, 0, 0);
}

void selectScoreRow(LRESULT row) {
    // -1 is the list box's answer for "nothing selected"; passing it on to LB_SETCURSEL would
    // clear the selection in every column.
    if (row == -1) {
        return;
    }
    for (HWND list : scoreboardLists) {
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    }
}

} // namespace

INT_PTR infoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        giveEmptyMenuBar(dialog);
        makeFullScreen(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        WORD command = LOWORD(wParam);
        if (command == IDOK || command == IDCANCEL) {
            EndDialog(dialog, command);
            return TRUE;
        }
    }
    return FALSE;
}

INT_PTR tournamentQuitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        RECT own;
        if (GetWindowRect(dialog, &own)) {
            // Starts as zeros so that a missing parent gives negative offsets, which end up as 0
            // below.
            RECT parent{};
            GetClientRect(GetParent(dialog), &parent);
            // Half the spare room on each side: a dialog 180 wide in a parent 240 wide goes to x =
            // 30. One 260 wide would get -10 and is put at 0, so that its left edge stays visible.
            int x = ((parent.right - parent.left) - (own.right - own.left)) / 2;
            int y = ((parent.bottom - parent.top) - (own.bottom - own.top)) / 2;
            SetWindowPos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        // Draw is preselected, so an immediate IDOK answers TournamentDraw.
        SendDlgItemMessageW(dialog, DrawButton, BM_SETCHECK, BST_CHECKED, 0);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        WORD command = LOWORD(wParam);
        if (command == IDOK) {
            EndDialog(dialog, isChecked(dialog, DrawButton) ? TournamentDraw : TournamentGiveUp);
            return TRUE;
        }
        if (command == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}

INT_PTR optionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        makeFullScreen(dialog);
        giveEmptyMenuBar(dialog);

        DWORD tournament = 0;
        if (!accessSetting(u"Tournament", &tournament, ReadSetting)) {
            tournament = 0;
        }
        optionsTournament = static_cast<std::int32_t>(tournament);
        if (optionsTournament == 1) {
            SendDlgItemMessageW(dialog, TournamentBox, BM_SETCHECK, BST_CHECKED, 0);
            EnableWindow(GetDlgItem(dialog, HumanButton), TRUE);
        }

        DWORD opponent = 0;
        // The setting holds the control id of the chosen radio button, not an index. Renumbering
        // these ids changes the meaning of settings already saved.
        if (!accessSetting(u"Opponent", &opponent, ReadSetting)) {
            opponent = AmateurButton;
        } else if (opponent == HumanButton && optionsTournament != 1) {
            opponent = AmateurButton; // HumanButton is refused outside tournament mode
        }
        CheckRadioButton(dialog, NoviceButton, DiehardButton, LOWORD(opponent));

        showOwnerName(dialog);

        DWORD soundOff = 0;
        // The setting is inverted: 1, and a checked box, mean that the sound is off.
        if (accessSetting(u"Gameover Sound", &soundOff, ReadSetting) && soundOff == 1) {
            SendDlgItemMessageW(dialog, SoundBox, BM_SETCHECK, BST_CHECKED, 0);
        }
        return TRUE;
    }
    if (message != WM_COMMAND) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case TournamentBox:
        // Each command from the box flips the remembered state without asking the box, so both
        // must start out equal, as WM_INITDIALOG leaves them.
        if (optionsTournament == 1) {
            optionsTournament = 0;
            if (isChecked(dialog, HumanButton)) {
                CheckRadioButton(dialog, NoviceButton, DiehardButton, AmateurButton);
            }
            EnableWindow(GetDlgItem(dialog, HumanButton), FALSE);
        } else {
            optionsTournament = 1;
            EnableWindow(GetDlgItem(dialog, HumanButton), TRUE);
        }
        return FALSE;
    case IDOK: {
        // Saved as it is when no button is checked; otherwise the last checked button in the list
        // wins.
        DWORD choice = 1;
        for (int id : {NoviceButton, AmateurButton, ProButton, DiehardButton, HumanButton}) {
            if (isChecked(dialog, id)) {
                choice = static_cast<DWORD>(id);
            }
        }
        DWORD tournament = isChecked(dialog, TournamentBox) ? 1 : 0;
        DWORD soundOff = isChecked(dialog, SoundBox) ? 1 : 0;
        // One write: a crash leaves the three old values or the three new ones. A busy store keeps
        // them to save later; one that refuses them leaves them in force for this run only.
        const LONG saved = platform::store::inOneWrite(
            [&] {
                accessSetting(u"Opponent", &choice, WriteSetting);
                accessSetting(u"Tournament", &tournament, WriteSetting);
                accessSetting(u"Gameover Sound", &soundOff, WriteSetting);
            },
            true);
        if (saved != ERROR_SUCCESS && saved != platform::ERROR_BUSY) {
            std::fprintf(
                stderr,
                "quintarole: not saved: the options (opponent %u, tournament %s, game-over sound %s); "
                "they hold until the game ends, and are lost then.\n",
                static_cast<unsigned>(choice), tournament == 1 ? "on" : "off", soundOff == 1 ? "off" : "on");
        }
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR scoreboardDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        makeFullScreen(dialog);
        giveEmptyMenuBar(dialog);
        for (int i = 0; i < 4; ++i) {
            // Relies on the four lists having consecutive ids in column order, from OpponentList
            // to DrawList. The range check for list commands below relies on it too.
            scoreboardLists[i] = GetDlgItem(dialog, OpponentList + i);
        }
        showOwnerName(dialog);
        fillScoreboard(dialog, scoreboardRecord, scoreboardLists);
        // Each opponent has three slots, so slot 7 gives row 2. A row outside the table's five
        // becomes 1, the Amateur AI.
        int row = scoreSlotFor(game.opponentLevel) / 3;
        if (row < 0 || row > 4) {
            row = 1;
        }
        SetFocus(scoreboardLists[0]);
        selectScoreRow(row);
        return FALSE; // the focus is set
    }
    if (message != WM_COMMAND) {
        return FALSE;
    }
    WORD command = LOWORD(wParam);
    if (command == IDOK || command == IDCANCEL) {
        EndDialog(dialog, command);
        return TRUE;
    }
    if (command == ResetItemButton) {
        // Read before the refill, which empties the lists and with them the selection; the row is
        // selected again afterwards.
        auto row = static_cast<std::int32_t>(SendMessageW(scoreboardLists[0], LB_GETCURSEL, 0, 0));
        scoreDatabase(OpenScores, ScoreDatabaseName, &scoreboardRecord, 0);
        scoreDatabase(ResetScoreRow, ownerName, &scoreboardRecord, row);
        // Closed before fillScoreboard, which opens and closes the database itself.
        scoreDatabase(CloseScores, ownerName, &scoreboardRecord, 0);
        fillScoreboard(dialog, scoreboardRecord, scoreboardLists);
        selectScoreRow(row);
        return FALSE;
    }
    if (command >= OpponentList && command <= DrawList) {
        // The list that sent the command gives the row for all four: a command of OpponentList + 2
        // reads column 2.
        selectScoreRow(SendMessageW(scoreboardLists[command - OpponentList], LB_GETCURSEL, 0, 0));
        return FALSE;
    }
    return FALSE;
}

void fillScoreboard(HWND dialog, ScoreRecordBuffer& record, HWND const lists[4]) {
    catchUpOwnerName();
    scoreDatabase(OpenScores, ScoreDatabaseName, &record, 0);
    scoreDatabase(ReadScores, ownerName, &record, 0);
    scoreDatabase(CloseScores, ownerName, &record, 0);
    // What this run knows: the record as last read, with this run's results that a busy store has
    // not taken yet. The caption says that the store may hold more than that.
    ScoreRecordBuffer shown = record;
    // Added to the copy only: `record` is the caller's and goes back to scoreDatabase on a reset,
    // so it must hold just what was read.
    addResultsNotSaved(shown);
    SetWindowTextW(dialog, platform::storeIsBusy() ? u"Store busy: counts may be behind" : u"");
    for (int i = 0; i < 4; ++i) {
        // The lists still hold the old rows when this runs after a reset.
        SendMessageW(lists[i], LB_RESETCONTENT, 0, 0);
    }
    // The order must match the record, where row r takes win, loss and draw from props 3r to 3r +
    // 2: Pro AI, row 2, reads props 6, 7 and 8.
    static const WCHAR* const rows[5] = {u"Novice AI", u"Amateur AI", u"Pro AI", u"Diehard AI",
                                         u"Human dude"};
    for (int r = 0; r < 5; ++r) {
        addScoreRow(rows[r], shown.props[3 * r].val.uiVal, shown.props[3 * r + 1].val.uiVal,
                    shown.props[3 * r + 2].val.uiVal, lists);
    }
}

// Adds one cell to each list. The columns line up by index alone, so every list needs the same
// number of rows, and none may sort its strings.
void addScoreRow(LPCWSTR text, WORD win, WORD lose, WORD draw, HWND const lists[4]) {
    SendMessageW(lists[0], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    const WORD counts[3] = {win, lose, draw};
    for (int i = 0; i < 3; ++i) {
        // Ample room: a WORD prints as at most 65535, five digits and the terminator.
        WCHAR buffer[16];
        wsprintfW(buffer, u"%i", static_cast<int>(counts[i]));
        SendMessageW(lists[i + 1], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buffer));
    }
}
