#include "opponent/computer_thread.h"

HANDLE computerThread = nullptr;
HANDLE computerEvent = nullptr;
