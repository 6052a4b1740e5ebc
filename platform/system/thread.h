// Threads, events, waits and time of our handheld.
#pragma once

#include "platform/system/types.h"

struct SECURITY_ATTRIBUTES;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Starts a thread at once (no suspended start); the thread is never joined, it ends with its
// routine or with the process. Returns null on failure.
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// On the window thread, a wait also runs messages sent to its windows by other threads.
// A wait on a handle that is closed, or closed while waited on, returns WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
BOOL CloseHandle(HANDLE handle);
void Sleep(DWORD ms);
DWORD GetTickCount();
DWORD GetCurrentThreadId();

namespace platform {
// How many threads are inside a WaitForSingleObject on the handle now, so that a test knows
// another thread has reached its wait (0 for a handle that is not open).
int threadsWaitingOn(HANDLE handle);
// CloseHandle also closes handles of other subsystems (databases): each registers the closer of its
// handles when it makes its first one, so that a program without them does not link them. A closer
// returns false for a handle that is not its own.
using HandleCloser = bool (*)(HANDLE handle);
void registerHandleCloser(HandleCloser closer);
} // namespace platform
