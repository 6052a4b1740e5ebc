#include "shell/main_window.h"

#include "game/game_record.h"
#include "game/history.h"
#include "game/moves.h"
#include "opponent/analysis_board.h"
#include "opponent/computer_thread.h"
#include "platform/gdi/gdi.h"
#include "platform/system/crt.h"
#include "platform/system/resource.h"
#include "platform/system/sound.h"
#include "platform/wm/window.h"
#include "records/dialogs.h"
#include "records/scoreboard.h"
#include "records/settings.h"
#include "shell/game_control.h"
#include "shell/keyboard.h"
#include "shell/portrait.h"
#include "shell/render.h"
#include "shell/shell_state.h"

SHACTIVATEINFO activateInfo = {};

namespace {

constexpr int TextBufferSize = 100;
constexpr int MenuBarHeightPixels = 26;

void onCreate(HWND hWnd) {
    savedCursor = GetCursor();
    menuBar = createMenuBar(hWnd);
    setUpKeyboard(hWnd);
    activateInfo = {};
    activateInfo.cbSize = sizeof activateInfo;
    prepareBackBuffer(hWnd);
    loadAnalysisBoard();
    updateMenuBarButtons();
    if (supportsDisplayRotation()) {
        SendMessageW(hWnd, PortraitCheckMessage, 0, 0);
    }
}

void onDestroy() {
    DestroyWindow(menuBar);
    menuBar = nullptr;
    DeleteObject(backBuffer);
    backBuffer = nullptr;
    // The worker is brought down before its event goes, so that it never waits on a closed
    // handle or sends to a window that no longer exists.
    stopComputerThread();
    PostQuitMessage(0);
}

void onTap(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    const int x = LOWORD(static_cast<DWORD_PTR>(lParam));
    const int y = HIWORD(static_cast<DWORD_PTR>(lParam));
    if (computerStopRequested()) {
        return; // a tap the worker sent while the window was closing
    }
    if (game.status == GameOverShown) {
        return;
    }
    if (game.thinking()) {
        if (wParam != ComputerTapMarker) {
            return;
        }
        KillTimer(hWnd, ComputerTimer);
        SetCursor(savedCursor);
    }
    handleTap(hWnd, x, y);
}

LRESULT onCommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    const WORD command = LOWORD(wParam);
    switch (command) {
    case CommandClose:
        SendMessageW(hWnd, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hWnd));
        SendMessageW(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case CommandExit:
        DestroyWindow(hWnd);
        return 0;
    case CommandScoreboard:
    case CommandAbout:
    case CommandNewGame:
    case CommandUndo:
    case CommandRedo:
    case CommandOptions:
    case CommandHelp:
    case CommandQuitGame:
        break;
    default:
        return DefWindowProcW(hWnd, WM_COMMAND, wParam, lParam);
    }
    // While the computer thinks the game belongs to its worker.
    if (game.thinking()) {
        return 0;
    }
    switch (command) {
    case CommandScoreboard:
        showModalDialog(hWnd, ScoreboardDialog, scoreboardDialogProc);
        break;
    case CommandAbout:
        showModalDialog(hWnd, AboutDialog, infoDialogProc);
        break;
    case CommandNewGame:
        newGameCommand(hWnd);
        break;
    case CommandUndo:
        if (undoMove(hWnd)) {
            MessageBeep(MB_ICONHAND);
            sayPosition(u"Undo.");
        }
        break;
    case CommandRedo:
        if (redoMove(hWnd)) {
            MessageBeep(MB_ICONQUESTION);
            sayPosition(u"Redo.");
        }
        break;
    case CommandOptions:
        showModalDialog(hWnd, OptionsDialog, optionsDialogProc);
        break;
    case CommandHelp:
        showModalDialog(hWnd, HelpDialog, infoDialogProc);
        break;
    case CommandQuitGame:
        if (game.status == InPlay && game.computerMoveCount > 0) {
            quitGameCommand(hWnd);
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

INT_PTR showModalDialog(HWND owner, int id, DLGPROC procedure) {
    HRSRC found = FindResourceW(appInstance, MAKEINTRESOURCEW(static_cast<UINT_PTR>(id)), RT_DIALOG);
    if (found == nullptr) {
        return -1;
    }
    HGLOBAL loaded = LoadResource(appInstance, found);
    if (loaded == nullptr) {
        return -1;
    }
    return DialogBoxIndirectParamW(appInstance, static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)), owner,
                                   procedure, 0);
}

LRESULT mainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        onCreate(hWnd);
        return 0;
    case WM_DESTROY:
        onDestroy();
        return 0;
    case WM_ACTIVATE:
        SHHandleWMActivate(hWnd, wParam, lParam, &activateInfo, 0);
        return 0;
    case WM_PAINT:
        paintBoard(hWnd);
        return 0;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(hWnd, wParam, lParam, &activateInfo);
        return 0;
    case WM_COMMAND:
        return onCommand(hWnd, wParam, lParam);
    case WM_TIMER:
        if (game.thinking()) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        }
        return 0;
    case WM_LBUTTONDOWN:
        onTap(hWnd, wParam, lParam);
        return 0;
    case PortraitCheckMessage:
        return askForPortrait(hWnd);
    default:
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

HWND createMenuBar(HWND hWnd) {
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = hWnd;
    info.dwFlags = 0;
    info.nToolBarId = MenuBarResource;
    info.hInstRes = appInstance;
    info.nBmpId = MenuBarImages;
    info.cBmpImages = 4;
    info.clrBk = 0;
    if (!SHCreateMenuBar(&info)) {
        return nullptr;
    }
    return info.hwndMB;
}

void registerMainWindowClass(HINSTANCE hInstance, LPCWSTR className) {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = hInstance;
    windowClass.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(ProgramIcon));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
}

bool createMainWindow(HINSTANCE hInstance, int nCmdShow) {
    appInstance = hInstance;
    WCHAR className[TextBufferSize] = {};
    WCHAR title[TextBufferSize] = {};
    LoadStringW(hInstance, StringWindowClass, className, TextBufferSize);
    LoadStringW(hInstance, StringTitle, title, TextBufferSize);

    HWND running = FindWindowW(className, title);
    if (running != nullptr) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(running) | 1));
        return false;
    }

    registerMainWindowClass(hInstance, className);
    HWND hWnd = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    // A window already gone was closed during its creation: the portrait question was declined.
    if (hWnd == nullptr || !IsWindow(hWnd)) {
        return false;
    }

    RECT rect = {};
    GetWindowRect(hWnd, &rect);
    rect.bottom -= MenuBarHeightPixels;
    if (menuBar != nullptr) {
        MoveWindow(hWnd, rect.left, rect.top, rect.right, rect.bottom, FALSE);
    }

    for (WCHAR& c : ownerName) {
        c = 0;
    }
    if (!readOwnerName(ownerName)) {
        wcsncpy(ownerName, u"Dr. Quintarole", OwnerNameLength);
    }
    ensureScoreRecord();

    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    return true;
}

int WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow) {
    if (!createMainWindow(hInstance, nCmdShow)) {
        return 0;
    }
    HACCEL accelerators = LoadAcceleratorsW(hInstance, MAKEINTRESOURCEW(AcceleratorTable));
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
