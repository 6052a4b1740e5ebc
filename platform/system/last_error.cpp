// The calling thread's last error, which a call that fails sets for its caller to read.
#include "platform/system/types.h"

namespace {
thread_local DWORD lastError = 0;
} // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
}
