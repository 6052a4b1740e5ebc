// Program entry, the main window with its menu bar, and the dispatch of its messages.
#pragma once

#include "platform/controls/dialog.h"
#include "platform/menubar/shell.h"
#include "platform/system/types.h"
#include "resources/ids.h"

constexpr UINT PortraitCheckMessage = 1424; // WM_USER + 400, sent to itself during creation

extern SHACTIVATEINFO activateInfo;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
bool createMainWindow(HINSTANCE hInstance, int nCmdShow);
void registerMainWindowClass(HINSTANCE hInstance, LPCWSTR className);
HWND createMenuBar(HWND hWnd);
LRESULT mainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Opens dialog template `id` modally over `owner` with `procedure`; the dialog's result, or -1
// when the template is missing or the dialog could not be made.
INT_PTR showModalDialog(HWND owner, int id, DLGPROC procedure);
