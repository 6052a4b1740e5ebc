// The window manager's own records, shared by its parts (the window table, classes, creation, z-order,
// activation, queue, painting, input, compositing). Nothing outside platform/wm includes this but
// the tests' reset of the window thread between tests.
#pragma once

#include "platform/gdi/surface.h"
#include "platform/system/sent_work.h"
#include "platform/system/thread.h"
#include "platform/wm/presenter.h"
#include "platform/wm/window.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::wm {

using Clock = std::chrono::steady_clock;

struct WindowClass {
    std::u16string name;
    WNDCLASSW info{};
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    std::uint64_t serial = 0; // creation order
    DWORD thread = 0;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC procedure = nullptr;
    DWORD style = 0; // WS_VISIBLE and WS_DISABLED are the truth of visibility and enabling
    DWORD exStyle = 0;
    HWND parent = nullptr; // WS_CHILD windows only
    HWND owner = nullptr;  // top-level windows only
    RECT rect{};           // a child's in its parent's client pixels, a top-level's on the screen
    std::u16string text;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    int extraBytes = 0;
    std::map<int, LONG_PTR> extra; // the cbWndExtra slots, by byte offset
    bool destroying = false;
    std::vector<RECT> update; // client pixels; empty: nothing to paint
    bool erase = false;
    std::unique_ptr<Surface> surface; // top-level windows only
    std::vector<HWND> children;       // creation order (the dialog's tab order)
};

struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::condition_variable finished;
};

// The queue of one thread that owns windows.
struct ThreadQueue {
    DWORD thread = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    // The thread has left its message loop for good (or ended): sends to it return at once.
    bool closed = false;
    std::condition_variable wakeup; // a blocked GetMessageW without a presenter
    // Set while the thread waits in WaitForSingleObject, so that a send can interrupt the wait.
    std::condition_variable* waitInterrupt = nullptr;
    // Work handed to this thread from outside (a second copy asking to come forward); runs where
    // sent messages run.
    std::deque<std::function<void()>> calls;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT period = 0;
    TIMERPROC procedure = nullptr;
    DWORD thread = 0;
    Clock::time_point due;
};

struct State {
    // Guards everything here; never held while a window procedure runs. The waits' own lock, so
    // that a wait on the window thread sees every message sent to it (system/thread.h).
    std::mutex& mutex = waitLock();
    std::vector<std::unique_ptr<Window>> slots;
    std::vector<std::uint32_t> generations;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 1;
    std::vector<HWND> topLevels; // z-order, topmost first
    std::uint64_t nextSerial = 1;
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    bool pointerCaptured = false; // the capture was taken by a pointer down, released on its up
    bool composeNeeded = true;
    bool control = false; // modifier state of the last key event
    bool shift = false;
    POINT lastPointer{0, 0};
    bool okPressed = false; // a pointer went down on the navigation bar's ok
    // The contexts handed out by GetDC and BeginPaint, with the surface each draws on.
    std::vector<std::pair<HDC, Surface*>> dcs;
    // Surfaces of destroyed windows that a context still draws on.
    std::vector<std::unique_ptr<Surface>> orphanedSurfaces;
};

// The one record; never destroyed, so that threads still running at exit find it intact.
State& state();

// All of these require state().mutex to be held.
Window* find(HWND window);
Window* topLevelOf(Window* window);
bool isDescendant(HWND window, HWND ancestor);
ThreadQueue& queueOf(DWORD thread);
ThreadQueue* existingQueue(DWORD thread);
RECT clientRect(const Window* window);
POINT screenOrigin(const Window* window);  // the client area's top-left on the screen
POINT surfaceOrigin(const Window* window); // the client area's top-left on its top-level surface
// Clip rectangles in surface pixels: the window's client area within every ancestor, less its
// visible children.
std::vector<RECT> visibleClip(const Window* window);
// The window and each of its visible ancestors are shown, and the window shows at (x,y).
bool reallyVisible(const Window* window);
void invalidateLocked(Window* window, const RECT* rect, bool erase);
void cancelSendsTo(HWND window);
void wakeThread(ThreadQueue& queue);
// The window table: a new window's entry, with its handle and creation serial; a destroyed
// window's slot back (its handle stays stale for a long while).
HWND addWindowLocked(std::unique_ptr<Window> window);
void freeSlotLocked(Window* window);
std::shared_ptr<WindowClass> findClass(LPCWSTR name);
// Brings a top-level window to the top, with the windows it owns above it.
void bringToTopLocked(HWND top);
// Asks for a window and everything inside it to be painted again; a child's former place in its
// parent to be painted again.
void invalidateTree(Window* window);
void exposeParent(Window* window);
// A visible, enabled top-level window that may take the activation.
bool canActivate(const Window* window);

// The main window: the earliest created top-level window still alive.
HWND mainWindow();

// The hit test of pointer input: the deepest visible window under a screen point.
HWND windowAt(POINT screen);

// Activation and focus; no lock held. The window to activate when the active one goes: the
// preferred one if it may be, else the topmost that may.
HWND nextToActivate(HWND preferred);
HWND setFocusInternal(HWND window);
void activateWindow(HWND window, bool focusIt);

// Calls a window's procedure without the lock; 0 when the window is gone.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the sent messages waiting for the calling thread; returns whether any ran. No lock held.
bool runSentMessages();

// Turns one presenter event into messages for the calling thread's queue. No lock held.
void deliverInput(const InputEvent& event);

// Composes the screen and hands it to the presenter when something changed. No lock held.
void composeIfNeeded();

// The navigation bar's ok button, in screen pixels.
RECT okButtonRect();

// The keyboard stylus and the keys a top-level window leaves to the shell (keyboard.cpp).
bool defaultKey(HWND window, WPARAM key); // no lock held
void penUsed();                           // lock held
void drawStylus(Surface& frame);          // lock held

inline bool EqualRectValues(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Rectangle lists.
std::vector<RECT> subtract(const std::vector<RECT>& from, const RECT& cut);
std::vector<RECT> intersect(const std::vector<RECT>& rects, const RECT& with);
void addToRegion(std::vector<RECT>& region, const RECT& rect);

// Second copies of the program (instance.cpp).
void publishMainWindow(HWND window, const std::u16string& className, const std::u16string& title);
void withdrawWindow(HWND window);
HWND findRemoteWindow(LPCWSTR className, LPCWSTR title);
bool isRemoteHandle(HWND window);
BOOL raiseRemote(HWND window);
// Runs on the window thread: the other copy asked this one to come forward.
void comeForward(HWND window);

} // namespace platform::wm
