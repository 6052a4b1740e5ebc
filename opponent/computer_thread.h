// The worker thread that chooses and plays the computer's moves.
#pragma once

#include "game/handles.h"
#include "platform/system/types.h"

// How long the source stone shows selected between the computer's two taps: 500 ms. Long test
// games shorten it.
extern DWORD computerTapPause;

// Creates the worker and its wake-up event on the first call; later calls do nothing.
void startComputerThread(HWND window);
DWORD computerThreadMain(LPVOID window);

// Brings the worker down for the end of the program: it leaves its loop at the next step (a
// search in progress is cut short and its result dropped), the calling thread waits until it has
// ended, and both handles are closed. Safe to call when no worker was ever created, and again.
void stopComputerThread();
// True once stopComputerThread has begun; the window then drops whatever the worker still sends.
bool computerStopRequested();
