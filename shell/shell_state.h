// Program-wide shell state, owned by the window thread.
#pragma once

#include "platform/types.h"

extern HINSTANCE appInstance;
extern HWND menuBar;
extern HCURSOR savedCursor;
