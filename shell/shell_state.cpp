#include "shell/shell_state.h"

HINSTANCE appInstance = nullptr;
HWND menuBar = nullptr;
HCURSOR savedCursor = nullptr;
