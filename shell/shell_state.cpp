#include "shell/shell_state.h"

HCURSOR savedCursor = nullptr;
