// Program-wide shell state, owned by the window thread.
#pragma once

#include "game/handles.h"
#include "platform/system/types.h"

extern HCURSOR savedCursor;
