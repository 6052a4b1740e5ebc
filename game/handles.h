// The program-wide handles that the rules and the records use but do not own: the window thread
// sets them up (shell/), the worker's pair is made with the first game against the computer.
#pragma once

#include "platform/system/types.h"

extern HINSTANCE appInstance;
extern HWND menuBar;
extern HANDLE computerThread;
extern HANDLE computerEvent;
