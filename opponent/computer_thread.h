// The worker thread that chooses and plays the computer's moves.
#pragma once

#include "platform/types.h"

extern HANDLE computerThread;
extern HANDLE computerEvent;

void startComputerThread(HWND window);
DWORD computerThreadMain(LPVOID window);
