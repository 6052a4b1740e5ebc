// Program entry, the main window with its menu bar, and the dispatch of its messages.
#pragma once

#include "platform/controls/dialog.h"
#include "platform/shell/shell.h"
#include "platform/system/types.h"

constexpr UINT PortraitCheckMessage = 1424; // WM_USER + 400, sent to itself during creation
constexpr int MenuBarResource = 102;
constexpr int MenuBarImages = 114;
constexpr int ProgramIcon = 113;
constexpr int AcceleratorTable = 3;

// Commands of the menus, the menu bar and the accelerators.
constexpr WORD CommandClose = 1; // Ctrl+Q
constexpr WORD CommandScoreboard = 1003;
constexpr WORD CommandAbout = 40003;
constexpr WORD CommandExit = 40004;
constexpr WORD CommandNewGame = 40005;
constexpr WORD CommandUndo = 40009;
constexpr WORD CommandRedo = 40010;
constexpr WORD CommandOptions = 40027;
constexpr WORD CommandHelp = 40028;
constexpr WORD CommandQuitGame = 40034;

extern SHACTIVATEINFO activateInfo;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
bool createMainWindow(HINSTANCE hInstance, int nCmdShow);
void registerMainWindowClass(HINSTANCE hInstance, LPCWSTR className);
HWND createMenuBar(HWND hWnd);
LRESULT mainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Opens dialog template `id` modally over `owner` with `procedure`; the dialog's result, or -1
// when the template is missing or the dialog could not be made.
INT_PTR showModalDialog(HWND owner, int id, DLGPROC procedure);
