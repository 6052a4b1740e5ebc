// The procedures of the program's five dialogs, and the two routines that fill the scoreboard.
#pragma once

#include "platform/system/types.h"
#include "records/scoreboard.h"

#include <cstdint>

// The tournament state as the Options dialog sees it while it is open.
extern std::int32_t optionsTournament;
// The scoreboard dialog's record buffer: the owner's record as last read, kept between openings.
extern ScoreRecordBuffer scoreboardRecord;
// Lists 1018 (opponents), 1019 (wins), 1020 (losses) and 1021 (draws) while the scoreboard is open.
extern HWND scoreboardLists[4];

INT_PTR infoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR optionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR scoreboardDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR tournamentQuitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Reads the owner's record into `record` and refills the four lists from it.
void fillScoreboard(HWND dialog, ScoreRecordBuffer& record, HWND const lists[4]);
// Appends one row to the four lists.
void addScoreRow(LPCWSTR text, WORD win, WORD lose, WORD draw, HWND const lists[4]);
