// Input from the presenter, the compositor's screen and the navigation bar, accelerators.
#include "platform/gdi/gdi.h"
#include "platform/headless/headless_presenter.h"
#include "platform/system/resource.h"
#include "support/windows.h"

#include <gtest/gtest.h>

using namespace wmtest;

namespace {

// Each entry gives the modifiers, the key and the command number sent when they match.
constexpr ACCEL testAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'A', 40003},
    {FVIRTKEY | FCONTROL, 'Q', 1},
    {FVIRTKEY | FCONTROL | FSHIFT, 'Z', 77},
};
const platform::ResourceEntry acceleratorEntries[] = {
    {RT_ACCELERATOR, MAKEINTRESOURCEW(9301), testAccelerators, sizeof testAccelerators},
    {RT_ACCELERATOR, MAKEINTRESOURCEW(9302), testAccelerators, 5}, // not a whole number of entries
};
// A namespace-scope object, so the entries are registered before the tests run. The count must
// match the array above.
const platform::ResourceRegistrar registrar(acceleratorEntries, 2);

// A window painted all in one colour.
HWND colouredWindow(COLORREF colour, DWORD style, HWND parent, int x, int y, int w, int h, int id = 0,
                    LPCWSTR title = u"Test", DWORD exStyle = 0) {
    HWND window = makeWindow(style, parent, x, y, w, h, id, title, exStyle);
    // The colour travels in the window's user data, where paintColours looks it up at each paint.
    // It is set after creation, so the windows are checked after a later settle.
    SetWindowLongPtrW(window, GWL_USERDATA, static_cast<LONG_PTR>(colour));
    return window;
}

// Answers WM_PAINT and returns nullopt for everything else, which leaves those messages unhandled
// here.
std::optional<LRESULT> paintColours(HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) {
        return std::nullopt;
    }
    PAINTSTRUCT ps;
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all;
    GetClientRect(hwnd, &all);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWL_USERDATA)));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
}

// Gives each test a screen of its own with the painting handler in place. The presenter is unset
// in TearDown because screen is a member and is destroyed with the fixture.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        registerTestClass();
        platform::setPresenter(&screen);
        handler = paintColours;
    }
    void TearDown() override { platform::setPresenter(nullptr); }
    platform::headless::HeadlessPresenter screen;
};

} // namespace

TEST_F(Input, ATapReachesTheDeepestWindowInItsClientPixelsAndTheUpFollowsIt) {
    // The window starts at y 26, so the tests write screen rows as 26 plus the client row.
    HWND main = colouredWindow(RGB(255, 255, 255), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    HWND group = colouredWindow(RGB(200, 200, 200), WS_CHILD | WS_VISIBLE, main, 10, 10, 200, 200, 5);
    // A sibling of the group and not its child, although it lies inside the group's area.
    HWND button = colouredWindow(RGB(0, 0, 255), WS_CHILD | WS_VISIBLE, main, 20, 20, 50, 30, 6);
    settle();
    seen.clear();
    // Screen (30, 51) is (30, 25) in main, and less the button's origin (20, 20) that is (10, 5).
    screen.tap(30, 26 + 25); // on the button, which lies inside the group
    // Screen (150, 176) is (150, 150) in main and (140, 140) in the group, clear of the button.
    screen.pointerDown(150, 26 + 150);
    screen.pointerUp(5, 300); // released outside: still the same window's
    settle();
    const auto downs = only(WM_LBUTTONDOWN);
    const auto ups = only(WM_LBUTTONUP);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, button);
    EXPECT_EQ(LOWORD(downs[0].lParam), 10);
    EXPECT_EQ(HIWORD(downs[0].lParam), 5);
    EXPECT_EQ(downs[1].hwnd, group);
    EXPECT_EQ(LOWORD(downs[1].lParam), 140);
    EXPECT_EQ(HIWORD(downs[1].lParam), 140);
    EXPECT_EQ(ups[1].hwnd, group);
    // The release is left of the group, so x is -5. LOWORD alone would give 65531, hence the
    // signed cast.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(ups[1].lParam)), 5 - 10);

    // What was painted is on the screen, children within their parent.
    EXPECT_EQ(screen.pixel(25, 26 + 25), 0x0000FFu);
    // Client (100, 100) is in the group but past the button, which ends at x 70. A grey of 200 is
    // 0xC8 in each channel.
    EXPECT_EQ(screen.pixel(100, 26 + 100), 0xC8C8C8u);
    EXPECT_EQ(screen.pixel(230, 300), 0xFFFFFFu);
}

TEST_F(Input, ADisabledWindowAndEverythingInItGetNoInput) {
    HWND main = colouredWindow(RGB(255, 255, 255), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    HWND child = colouredWindow(RGB(0, 255, 0), WS_CHILD | WS_VISIBLE, main, 0, 0, 100, 100, 4);
    // Owned by main but without WS_CHILD, so disabling main does not take the dialog with it.
    HWND dialog = colouredWindow(RGB(255, 0, 0), WS_VISIBLE, main, 0, 200, 240, 120);
    settle();
    EnableWindow(main, FALSE);
    seen.clear();
    screen.tap(10, 26 + 10);   // the child of the disabled owner
    screen.tap(200, 26 + 150); // the owner itself
    screen.tap(10, 250);       // the dialog
    settle();
    const auto downs = only(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, dialog);
    EXPECT_EQ(count(WM_LBUTTONDOWN, child), 0);
    // A tap where no window is goes nowhere either.
    ShowWindow(dialog, SW_HIDE);
    EnableWindow(main, TRUE);
    // Main is enabled again and now ends at row 125. With the dialog hidden, the tap at row 250
    // meets no window, so a missing message cannot be put down to a disabled one.
    MoveWindow(main, 0, 26, 240, 100, TRUE);
    seen.clear();
    screen.tap(10, 250);
    settle();
    EXPECT_EQ(count(WM_LBUTTONDOWN), 0);
}

TEST_F(Input, KeysGoToTheFocusAndAcceleratorsBecomeCommands) {
    HWND main = colouredWindow(RGB(255, 255, 255), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    HACCEL table = LoadAcceleratorsW(platform::moduleInstance(), MAKEINTRESOURCEW(9301));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadAcceleratorsW(platform::moduleInstance(), MAKEINTRESOURCEW(9302)), nullptr);
    EXPECT_EQ(LoadAcceleratorsW(platform::moduleInstance(), MAKEINTRESOURCEW(9303)), nullptr);
    settle();
    seen.clear();
    // The second argument stands for Control and the third for Shift. Control+A must give command
    // 40003 and Control+Shift+Z command 77, while the A without Control matches no entry.
    screen.key('A', true);
    screen.key('A', false);
    screen.key('Z', true, true);
    screen.character(u'x');
    MSG msg;
    int translated = 0;
    // The loop is written out because each message must be offered to the accelerator table before
    // it is dispatched. A translated key skips the dispatch, so it does not arrive as WM_KEYDOWN
    // as well.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (TranslateAcceleratorW(msg.hwnd, table, &msg)) {
            ++translated;
            continue;
        }
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(translated, 2);
    const auto commands = only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    // The 1 in the high word marks a command that came from an accelerator.
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(40003, 1));
    EXPECT_EQ(commands[1].wParam, MAKEWPARAM(77, 1));
    const auto keys = only(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u); // the plain A
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(keys[0].hwnd, main);
    ASSERT_EQ(only(WM_CHAR).size(), 1u);
    EXPECT_EQ(only(WM_CHAR)[0].wParam, static_cast<WPARAM>(u'x'));
    EXPECT_EQ(TranslateAcceleratorW(main, nullptr, &msg), 0);
}

TEST_F(Input, CloseGoesToTheMainWindow) {
    HWND main = colouredWindow(RGB(255, 255, 255), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    HWND later = colouredWindow(RGB(255, 0, 0), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    // The close goes to the older window even though a newer one covers the same area.
    screen.close();
    settle();
    EXPECT_EQ(count(WM_CLOSE, main), 1);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(count(WM_CLOSE, later), 0);
    // The next oldest window is the main window now.
    screen.close();
    settle();
    EXPECT_FALSE(IsWindow(later));
}

TEST_F(Input, TheNavigationBarShowsTheForegroundTitleAndItsOkButtonSendsIdok) {
    HWND main = colouredWindow(RGB(255, 255, 255), WS_VISIBLE, nullptr, 0, 26, 240, 294, 0, u"Quintarole");
    settle();
    EXPECT_EQ(screen.pixel(1, 1), 0x000080u);
    EXPECT_EQ(screen.pixel(238, 13), 0x000080u); // no ok button
    int white = 0;
    for (int y = 0; y < 26; ++y) {
        for (int x = 0; x < 120; ++x) {
            // The shift leaves the red byte, which is 0 for the band colour 0x000080, so light
            // letters are what gets counted.
            white += (screen.pixel(x, y) >> 16) > 0x80; // the band has no red
        }
    }
    EXPECT_GT(white, 20); // the title's letters
    // The same spot where the dialog below has its ok button; without the button a tap here must
    // send nothing.
    screen.tap(225, 13);
    settle();
    EXPECT_EQ(count(WM_COMMAND), 0);

    HWND dialog =
        colouredWindow(RGB(0, 255, 0), WS_VISIBLE, main, 0, 26, 240, 294, 0, u"Options", WS_EX_CAPTIONOKBTN);
    // Disables the owner as a modal dialog would, so the command has to come from the dialog.
    EnableWindow(main, FALSE);
    settle();
    EXPECT_EQ(GetForegroundWindow(), dialog);
    EXPECT_EQ(screen.pixel(240 - 36 + 3, 13), 0xFFFFFFu); // the button's frame
    screen.tap(225, 13);
    settle();
    const auto commands = only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, dialog);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(IDOK, 0));
    // The tap on the bar becomes a command and does not also reach a window as a mouse press.
    EXPECT_EQ(count(WM_LBUTTONDOWN), 0);
}

TEST_F(Input, HigherWindowsCoverLowerOnesAndAFrameComesOnlyAfterAChange) {
    HWND low = colouredWindow(RGB(255, 0, 0), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    HWND high = colouredWindow(RGB(0, 255, 0), WS_VISIBLE, nullptr, 0, 200, 240, 120);
    settle();
    EXPECT_EQ(screen.pixel(10, 100), 0xFF0000u);
    EXPECT_EQ(screen.pixel(10, 250), 0x00FF00u);
    // With nothing changed in between, a second settle must not present another frame.
    const int frames = screen.frameCount();
    settle();
    EXPECT_EQ(screen.frameCount(), frames);
    // Both windows cover row 250, so raising low must turn that row from green to red.
    SetForegroundWindow(low);
    settle();
    EXPECT_EQ(screen.pixel(10, 250), 0xFF0000u);
    // Hiding low uncovers high at row 250 again. Row 100 lies above high, which starts at 200.
    ShowWindow(low, SW_HIDE);
    settle();
    EXPECT_EQ(screen.pixel(10, 250), 0x00FF00u);
    EXPECT_EQ(screen.pixel(10, 100), 0xFFFFFFu); // nothing there
    (void)high;
}

TEST_F(Input, TheIdleHookRunsWhileAModalLoopWaitsAndCanFeedIt) {
    HWND main = colouredWindow(RGB(255, 255, 255), WS_VISIBLE, nullptr, 0, 26, 240, 294);
    settle();
    int idle = 0;
    // The first idle call feeds a tap and the later ones post the message that ends the loop. If
    // the hook did not run while GetMessageW waits, the loop would not end.
    screen.setIdleHook([&] {
        if (++idle == 1) {
            screen.tap(50, 100);
        } else {
            PostMessageW(main, WM_USER + 9, 0, 0);
        }
    });
    // A modal loop of its own, as a dialog has.
    MSG msg;
    bool done = false;
    while (!done && GetMessageW(&msg, nullptr, 0, 0)) {
        // Set before the dispatch, so the closing message is still delivered before the loop
        // stops.
        done = msg.message == WM_USER + 9;
        DispatchMessageW(&msg);
    }
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    screen.setIdleHook(nullptr);
    EXPECT_GE(idle, 2);
    EXPECT_EQ(count(WM_LBUTTONDOWN, main), 1);
}
