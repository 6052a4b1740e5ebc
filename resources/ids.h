// The numbers of the program's resources, commands and controls: one place for what the resource
// files, the main window, the dialog procedures and the tests must agree on.
#pragma once

#include "platform/system/types.h"

// Strings.
constexpr UINT StringTitle = 1;       // "Quintarole": the window title
constexpr UINT StringWindowClass = 3; // "QUINTAROLE"
constexpr UINT StringToolsMenu = 104;
constexpr UINT StringGameMenu = 40008;

// Menu 102 and the menu-bar layout 102 that uses it; accelerator table 3.
constexpr int MenuBarResource = 102;
constexpr int AcceleratorTable = 3;

// Pictures.
constexpr int BoardPicture = 105;
constexpr int ProgramIcon = 113;
constexpr int MenuBarImages = 114;

// Dialog templates.
constexpr int AboutDialog = 103;
constexpr int OptionsDialog = 117;
constexpr int ScoreboardDialog = 118;
constexpr int HelpDialog = 122;
constexpr int TournamentDialog = 125;

// Commands of the menus, the menu bar and the accelerators.
constexpr WORD CommandClose = 1; // Ctrl+Q
constexpr WORD CommandScoreboard = 1003;
constexpr WORD CommandToolsMenu = 40001;
constexpr WORD CommandAbout = 40003;
constexpr WORD CommandExit = 40004;
constexpr WORD CommandNewGame = 40005;
constexpr WORD CommandGameMenu = 40006;
constexpr WORD CommandUndo = 40009;
constexpr WORD CommandRedo = 40010;
constexpr WORD CommandOptions = 40027;
constexpr WORD CommandHelp = 40028;
constexpr WORD CommandQuitGame = 40034;

// Controls of the dialogs. The registry's "Opponent" value stores the checked opponent button.
constexpr int NoviceButton = 1007;
constexpr int HumanButton = 1008;
constexpr int AmateurButton = 1009;
constexpr int ProButton = 1010;
constexpr int DiehardButton = 1011;
constexpr int OwnerBox = 1017;
constexpr int OpponentList = 1018; // the scoreboard's four lists, in this order
constexpr int WinList = 1019;
constexpr int LoseList = 1020;
constexpr int DrawList = 1021;
constexpr int TournamentBox = 1025;
constexpr int SoundBox = 1026;
constexpr int ResetItemButton = 1003;
constexpr int MoveRulePanel = 1033;
constexpr int LossRulePanel = 1034;
constexpr int CaptureRulePanel = 1036;
constexpr int GiveUpButton = 1039;
constexpr int DrawButton = 1040;

// What the tournament question ends with besides IDCANCEL.
constexpr INT_PTR TournamentDraw = 21;
constexpr INT_PTR TournamentGiveUp = 22;
