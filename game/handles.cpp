#include "game/handles.h"

HINSTANCE appInstance = nullptr;
HWND menuBar = nullptr;
HANDLE computerThread = nullptr;
HANDLE computerEvent = nullptr;
