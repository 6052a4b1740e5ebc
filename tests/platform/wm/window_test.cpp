// Classes and windows: creation, destruction, handles, geometry, window data, focus and finding.
#include "platform/system/thread.h"
#include "support/rect.h"
#include "support/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace wmtest;

namespace {
// Exercises the window calls on one thread, against a class registered with 12 extra bytes. Tests
// build small trees of windows with `makeWindow`, act on them through the public calls, and
// compare return values, geometry and the messages kept in `seen`. Where a test must act inside a
// message it installs `handler`, which is asked while the call under test is still running.
// Coordinates assume a screen of 240 by 320 whose top 26 rows belong to the navigation bar, so a
// full window starts at y = 26.
class Windows : public ::testing::Test {
  protected:
    void SetUp() override { registerTestClass(u"TestWindow", 12); }
};
} // namespace

TEST_F(Windows, CreationRunsWmCreateInsideTheCallAndMinusOneRefusesTheWindow) {
    int param = 0;
    CREATESTRUCTW seenCreate{};
    HWND inside = nullptr;
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            // Copied whole, because the structure behind lParam is valid only while the message is
            // handled.
            seenCreate = *reinterpret_cast<CREATESTRUCTW*>(lParam);
            inside = hwnd;
            // The creation parameter is the switch: the first window passes &param and gets 0, the
            // second passes null and gets -1, which refuses it.
            return seenCreate.lpCreateParams == nullptr ? -1 : 0;
        }
        return std::nullopt;
    };
    // The class name is given in lower case on purpose, and the default position and size must
    // resolve to the area below the navigation bar.
    HWND window = CreateWindowExW(0, u"testwindow", u"Title", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(inside, window);
    EXPECT_EQ(seenCreate.lpCreateParams, &param);
    EXPECT_EQ(std::u16string(seenCreate.lpszName), u"Title");
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_THAT(r, IsRect(0, 26, 240, 320));
    EXPECT_TRUE(IsWindowVisible(window));

    seen.clear();
    HWND refused =
        CreateWindowExW(0, u"TestWindow", u"No", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(refused, nullptr);
    // The handler has run again, so `inside` now holds the refused window's handle, not the first
    // one's.
    EXPECT_FALSE(IsWindow(inside));
    // `seen` was cleared after the first creation, so this one WM_DESTROY belongs to the refused
    // window.
    EXPECT_EQ(count(WM_DESTROY), 1);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(Windows, ClassNamesIgnoreCaseAndRegisterOnce) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = testProc;
    wc.lpszClassName = u"TESTWINDOW";
    // A name that differs only in case counts as taken, and registration answers 0.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    WNDCLASSW info{};
    ASSERT_TRUE(GetClassInfoW(nullptr, u"testWINDOW", &info));
    EXPECT_EQ(info.cbWndExtra, 12);
    // The lookup gives back the spelling used at registration, not the one asked for.
    EXPECT_EQ(std::u16string(info.lpszClassName), u"TestWindow");
}

TEST_F(Windows, HandlesAreSmallAndADestroyedWindowsHandleStaysDead) {
    HWND first = makeWindow(0);
    const auto value = reinterpret_cast<std::uintptr_t>(first);
    // The two low bits are free, which lets a caller set the lowest as a mark, as the foreground
    // test does.
    EXPECT_EQ(value & 3, 0u);
    // Below 2^30 a handle also survives a trip through a signed 32-bit value.
    EXPECT_LT(value, std::uintptr_t{1} << 30);
    ASSERT_TRUE(DestroyWindow(first));
    // Every call on the dead handle fails quietly, even after many new windows.
    for (int i = 0; i < 600; ++i) {
        // Six hundred creations give the handle table ample chance to reuse the first window's
        // place; the old value must still not name a new window.
        DestroyWindow(makeWindow(0));
    }
    RECT r;
    WCHAR text[8];
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_FALSE(GetWindowRect(first, &r));
    EXPECT_FALSE(PostMessageW(first, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(first, WM_USER, 0, 0), 0);
    EXPECT_FALSE(SetWindowTextW(first, u"x"));
    EXPECT_EQ(GetWindowTextW(first, text, 8), 0);
    EXPECT_FALSE(InvalidateRect(first, nullptr, FALSE));
    EXPECT_EQ(SetTimer(first, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetDC(first), nullptr);
    EXPECT_FALSE(ShowWindow(first, SW_SHOW));
    EXPECT_EQ(GetWindowLongW(first, GWL_STYLE), 0);
    EXPECT_FALSE(SetForegroundWindow(first));
    // Setting the mark bit does not bring a dead handle back to life.
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(value | 1)));
}

TEST_F(Windows, DestroyingAWindowTakesItsChildrenAndOwnedWindowsAlong) {
    HWND main = makeWindow();
    HWND child = makeWindow(WS_CHILD | WS_VISIBLE, main, 0, 0, 50, 50, 10);
    HWND grandchild = makeWindow(WS_CHILD | WS_VISIBLE, child, 0, 0, 10, 10, 11);
    // Without WS_CHILD the parent argument makes `main` its owner: a top-level window that still
    // dies with it.
    HWND owned = makeWindow(WS_VISIBLE, main, 0, 26, 240, 294);
    seen.clear();
    ASSERT_TRUE(DestroyWindow(main));
    for (HWND h : {main, child, grandchild, owned}) {
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(count(WM_DESTROY, h), 1);
    }
    // The window hears its WM_DESTROY before its children hear theirs.
    auto destroyed = only(WM_DESTROY);
    // Index of a window's WM_DESTROY in order of arrival. The owned window's place is not checked.
    auto position = [&](HWND h) {
        return std::find_if(destroyed.begin(), destroyed.end(), [h](const Seen& s) { return s.hwnd == h; }) -
               destroyed.begin();
    };
    EXPECT_LT(position(main), position(child));
    EXPECT_LT(position(child), position(grandchild));
}

TEST_F(Windows, ChildGeometryAndDialogItems) {
    HWND main = makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294);
    HWND panel = makeWindow(WS_CHILD | WS_VISIBLE, main, 20, 30, 100, 100, 7);
    HWND button = makeWindow(WS_CHILD | WS_VISIBLE, panel, 5, 6, 40, 20, 1001);
    RECT r;
    ASSERT_TRUE(GetWindowRect(button, &r));
    // Positions add up through the parents: x is 20 + 5 = 25 and y is 26 + 30 + 6 = 62, with 40 by
    // 20 added for the far corner.
    EXPECT_THAT(r, IsRect(25, 26 + 30 + 6, 65, 26 + 30 + 6 + 20));
    ASSERT_TRUE(GetClientRect(button, &r));
    EXPECT_THAT(r, IsRect(0, 0, 40, 20));
    POINT p{1, 2};
    ClientToScreen(button, &p);
    EXPECT_EQ(p.x, 26);
    EXPECT_EQ(p.y, 26 + 30 + 6 + 2);
    // The panel's client origin is (20, 56) on screen, so (26, 64) becomes (6, 8).
    ScreenToClient(panel, &p);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 8);
    EXPECT_EQ(GetParent(button), panel);
    EXPECT_EQ(GetDlgItem(panel, 1001), button);
    // The search covers direct children only; the button is a grandchild of `main`.
    EXPECT_EQ(GetDlgItem(main, 1001), nullptr);
    EXPECT_EQ(GetDlgCtrlID(button), 1001);
    EXPECT_EQ(GetWindow(main, GW_CHILD), panel);

    // Moving the panel carries the button along, though its own position inside the panel stays
    // (5, 6).
    MoveWindow(panel, 0, 0, 50, 50, TRUE);
    GetWindowRect(button, &r);
    EXPECT_THAT(r, IsRect(5, 26 + 6, 5 + 40, 26 + 6 + 20));

    // The menu-bar adjustment: right and reduced bottom passed as width and height.
    GetWindowRect(main, &r);
    // The last two arguments are a width and a height. With left at 0, right is the width 240, and
    // 320 - 26 gives the height 294, so the window keeps its place.
    MoveWindow(main, r.left, r.top, r.right, r.bottom - 26, FALSE);
    GetWindowRect(main, &r);
    EXPECT_THAT(r, IsRect(0, 26, 240, 26 + 294));
}

TEST_F(Windows, WindowDataSlotsAndSubclassing) {
    HWND window = makeWindow(0);
    // The call returns the former value, 0 in a new window.
    EXPECT_EQ(SetWindowLongPtrW(window, GWL_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_USERDATA), 1234);
    SetWindowLongPtrW(window, DWL_MSGRESULT, 5);
    SetWindowLongPtrW(window, DWL_USER, reinterpret_cast<LONG_PTR>(&seen));
    EXPECT_EQ(GetWindowLongPtrW(window, DWL_MSGRESULT), 5);
    EXPECT_EQ(GetWindowLongPtrW(window, DWL_USER), reinterpret_cast<LONG_PTR>(&seen));
    // Zero is also a valid former value, so the error code decides, and it must start out clear.
    SetLastError(0);
    EXPECT_EQ(SetWindowLongW(window, 12, 1), 0); // beyond the class's 12 extra bytes
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE, 0);

    // Static, because a lambda that becomes a plain function pointer cannot capture locals.
    static int subclassed;
    static WNDPROC original;
    subclassed = 0; // the test may run again in the same process
    // Read before the replacement below, or the new procedure would call itself without end.
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWL_WNDPROC));
    SetWindowLongPtrW(window, GWL_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                          if (m == WM_USER) {
                              ++subclassed;
                          }
                          // Passing the message on keeps the test procedure in the chain, so
                          // WM_USER is still counted in `seen`.
                          return CallWindowProcW(original, h, m, w, l);
                      }));
    SendMessageW(window, WM_USER, 0, 0);
    EXPECT_EQ(subclassed, 1);
    EXPECT_EQ(count(WM_USER), 1);
}

TEST_F(Windows, TextGoesThroughTheDefaultProcedure) {
    HWND window = makeWindow(0, nullptr, 0, 0, 10, 10, 0, u"Quintarole");
    WCHAR buffer[6];
    EXPECT_EQ(GetWindowTextLengthW(window), 10);
    // Six units hold five letters and the terminator, so the ten-letter title is cut to "Quint".
    EXPECT_EQ(GetWindowTextW(window, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"Quint");
    EXPECT_TRUE(SetWindowTextW(window, u"Hi"));
    EXPECT_EQ(GetWindowTextW(window, buffer, 6), 2);
    EXPECT_EQ(std::u16string(buffer), u"Hi");
    // Setting the text travels as one WM_SETTEXT; the title given at creation does not count as
    // one.
    EXPECT_EQ(count(WM_SETTEXT), 1);
}

TEST_F(Windows, ActivationFocusAndTheForegroundWindow) {
    HWND main = makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294, 0, u"Main");
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    HWND edit = makeWindow(WS_CHILD | WS_VISIBLE, main, 0, 0, 20, 20, 3);
    seen.clear();
    // The return value is the window that had the focus before.
    EXPECT_EQ(SetFocus(edit), main);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(count(WM_KILLFOCUS, main), 1);
    EXPECT_EQ(count(WM_SETFOCUS, edit), 1);

    HWND other = makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294, 0, u"Other");
    EXPECT_EQ(GetForegroundWindow(), other);
    // Both the class and the title match without regard to case; a null class, as below, matches
    // any.
    EXPECT_EQ(FindWindowW(u"testwindow", u"main"), main);
    EXPECT_EQ(FindWindowW(nullptr, u"Other"), other);
    // The handle with its low bit set names the same window.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(main) | 1)));
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(GetFocus(), main);                    // an activated window takes the focus
    EXPECT_EQ(GetWindow(other, GW_HWNDPREV), main); // and it is on top

    // Destroying the active window hands activation on.
    DestroyWindow(main);
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(GetFocus(), other);
}

TEST_F(Windows, EnablingAndShowing) {
    HWND window = makeWindow(WS_VISIBLE);
    HWND child = makeWindow(WS_CHILD | WS_VISIBLE, window, 0, 0, 20, 20, 3);
    SetFocus(child);
    EXPECT_FALSE(EnableWindow(window, FALSE)); // was enabled
    EXPECT_FALSE(IsWindowEnabled(window));
    // Disabling the parent takes the focus away from its child too.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(window, TRUE)); // was disabled
    EXPECT_EQ(count(WM_ENABLE, window), 2);
    // The result tells whether the window was visible before the call: true here, false at the
    // SW_SHOW below.
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child)); // hidden with its parent
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    // The child's own WS_VISIBLE was not touched by hiding the parent, so it shows again without a
    // call of its own.
    EXPECT_TRUE(IsWindowVisible(child));
}
