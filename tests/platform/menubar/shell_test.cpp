// The shell's menu bar from the program's layout and its pop-ups, and the full-screen dialog set-up.
#include "platform/controls/menu.h"
#include "platform/menubar/shell.h"
#include "resources/ids.h"

#include "support/dialog_driver.h"
#include "support/rect.h"

#include <vector>

using namespace dialogtest;

namespace {

// The window procedure is a plain function without access to the fixture, so the commands it
// receives are gathered at file scope. The vector outlives each test, which is why SetUp clears
// it. Whole wParams are kept, so the size also counts commands a test did not expect.
std::vector<WPARAM> commands;

// Swallows WM_COMMAND after recording it and leaves everything else to the default handling. It
// serves as the owner of the bars in both test groups.
LRESULT ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        commands.push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test an owner window with a bar built from the program's layout. A test queues its
// taps with driver_.script, lets settle() run them, and then looks at what arrived in commands.
class MenuBar : public testing::Test {
  protected:
    void SetUp() override {
        commands.clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ownerProc;
        windowClass.lpszClassName = u"MENU OWNER";
        // The result is not checked: no test unregisters the class, so an earlier test in the same
        // process may have taken the name already, with the same procedure.
        RegisterClassW(&windowClass);
        owner_ = CreateWindowExW(0, u"MENU OWNER", u"Owner", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        SHMENUBARINFO info{};
        info.cbSize = 36;
        info.hwndParent = owner_;
        info.nToolBarId = MenuBarResource;
        info.hInstRes = platform::moduleInstance();
        info.nBmpId = MenuBarImages;
        info.cBmpImages = 4;
        // A fatal failure in SetUp keeps the test body from running, so the tests use bar_ without
        // checking it again.
        ASSERT_TRUE(SHCreateMenuBar(&info));
        bar_ = info.hwndMB;
        ASSERT_NE(bar_, nullptr);
        EXPECT_EQ(platform::menuBarOf(owner_), bar_);
    }
    void TearDown() override {
        DestroyWindow(bar_);
        DestroyWindow(owner_);
    }

    // Runs the window thread until the steps are done and the queue is empty.
    void settle() {
        // The first call ends once the script is finished, with 5000 as its limit. The second has
        // a condition that never holds, so it runs to its limit of 50 and lets messages caused by
        // the last step be handled before the test checks results.
        platform::pumpMessages([&] { return driver_.finished(); }, 5000);
        platform::pumpMessages([] { return false; }, 50);
    }
    // Integer midpoint: the bar's own rectangle (0, 294, 240, 320) would give (120, 307).
    static POINT centre(RECT r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    RECT button(WORD command) const { return platform::menuBarButtonRect(bar_, command); }
    // Compares only the low word, which holds the command's identifier; the high word of a
    // WM_COMMAND wParam carries the kind of sender or notification.
    int commandCount(WORD command) const {
        int n = 0;
        for (WPARAM c : commands) {
            n += LOWORD(c) == command ? 1 : 0;
        }
        return n;
    }
    // Pixels of an image button darker than the bar's face.
    int darkPixels(RECT area) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                std::uint32_t p = driver_.pixel(x, y);
                // The three channels together must stay below 360, an average of 120 each. A grey
                // of 0x404040 sums to 192 and counts, one of 0x808080 sums to 384 and does not.
                // The comparison is made before the conditional, so n grows by 1 or 0.
                n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 120 ? 1 : 0;
            }
        }
        return n;
    }

    // Built before SetUp creates the windows and destroyed only after TearDown has removed them.
    Driver driver_;
    HWND owner_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(MenuBar, SpansTheBottomOfTheScreenWithItsButtonsInOrder) {
    settle();
    RECT place;
    GetWindowRect(bar_, &place);
    EXPECT_THAT(place, IsRect(0, 294, 240, 320));
    EXPECT_EQ(SendMessageW(bar_, TB_BUTTONCOUNT, 0, 0), 8);
    std::vector<WORD> order{CommandGameMenu, CommandToolsMenu, CommandUndo, CommandRedo, CommandQuitGame};
    // Compares each right edge with its left neighbour's, so the five commands must stand strictly
    // from left to right.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_LT(button(order[i - 1]).right, button(order[i]).right);
    }
    // The pixel at (2, 318) lies inside the bar near its lower left corner and serves as the face
    // colour that the text must differ from.
    EXPECT_GT(inkIn(driver_, button(CommandGameMenu), driver_.pixel(2, 318)), 10) << "\"Game\" is written";
    EXPECT_GT(darkPixels(button(CommandUndo)), 5) << "the arrow of Undo is drawn";
    driver_.save("shell-menubar");
    EXPECT_NE(GetForegroundWindow(), bar_) << "the bar never takes the activation";
}

TEST_F(MenuBar, TextButtonsOpenTheirPopUpsAndItemsSendTheirCommands) {
    // Each tap is checked in a later step than the one that makes it, since its messages must be
    // handled in between. The steps capture by reference, which holds because settle() runs them
    // before this function returns.
    driver_.script({[&] { driver_.tap(centre(button(CommandGameMenu))); },
                    [&] {
                        // Inside a step ASSERT returns from that lambda only; the later steps and
                        // the checks after settle() still run.
                        ASSERT_NE(platform::activePopupMenu(), nullptr);
                        RECT popup;
                        GetWindowRect(platform::activePopupMenu(), &popup);
                        EXPECT_EQ(popup.bottom, 294) << "the pop-up stands on the bar";
                        EXPECT_EQ(popup.left, button(CommandGameMenu).left);
                        driver_.save("shell-menu-game");
                        driver_.tap(centre(platform::popupMenuItemRect(0))); // "New Game"
                    },
                    [&] {
                        EXPECT_EQ(platform::activePopupMenu(), nullptr);
                        driver_.tap(centre(button(CommandToolsMenu)));
                    },
                    [&] {
                        ASSERT_NE(platform::activePopupMenu(), nullptr);
                        // Item positions count the separator too, which is why "Help" is item 4.
                        // The next step finds the pop-up still open.
                        driver_.tap(centre(platform::popupMenuItemRect(2))); // the separator does nothing
                    },
                    [&] {
                        ASSERT_NE(platform::activePopupMenu(), nullptr);
                        driver_.tap(centre(platform::popupMenuItemRect(4))); // "Help"
                    },
                    [&] { driver_.tap(centre(button(CommandToolsMenu))); },
                    [&] { driver_.tap(120, 100); }, // elsewhere: closes, sends nothing
                    [&] { EXPECT_EQ(platform::activePopupMenu(), nullptr); }});
    settle();
    EXPECT_EQ(commandCount(CommandNewGame), 1);
    EXPECT_EQ(commandCount(CommandHelp), 1);
    EXPECT_EQ(commandCount(CommandGameMenu), 0) << "commands of the text buttons only open their pop-ups";
    // The total of two also rules out a stray command from the separator or from the tap outside
    // the pop-up.
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(MenuBar, ImageButtonsSendTheirCommandsUnlessDisabled) {
    // Sent before the script runs, so the first tap on this button meets it disabled.
    EXPECT_TRUE(SendMessageW(bar_, TB_ENABLEBUTTON, CommandQuitGame, FALSE));
    EXPECT_FALSE(SendMessageW(bar_, TB_ENABLEBUTTON, 12345, FALSE)) << "no such button";
    EXPECT_FALSE(SendMessageW(bar_, TB_ISBUTTONENABLED, CommandQuitGame, 0));
    driver_.script({[&] { driver_.tap(centre(button(CommandUndo))); },
                    [&] { driver_.tap(centre(button(CommandQuitGame))); },
                    [&] {
                        // No dark pixel but still some ink: the disabled image must be drawn in a
                        // lighter colour, not left out.
                        EXPECT_EQ(darkPixels(button(CommandQuitGame)), 0)
                            << "a disabled button is drawn grey";
                        EXPECT_GT(inkIn(driver_, button(CommandQuitGame), driver_.pixel(2, 318)), 5);
                        driver_.save("shell-menubar-disabled");
                        SendMessageW(bar_, TB_ENABLEBUTTON, CommandQuitGame, TRUE);
                    },
                    [&] { driver_.tap(centre(button(CommandQuitGame))); }});
    settle();
    EXPECT_EQ(commandCount(CommandUndo), 1);
    EXPECT_EQ(commandCount(CommandQuitGame), 1) << "deaf while disabled, heard once enabled";
    EXPECT_GT(darkPixels(button(CommandQuitGame)), 5);
}

TEST_F(MenuBar, ABarIsDeafWhileItsWindowIsDisabled) {
    // The owner is disabled, not the bar, and both kinds of button are tried: an image button must
    // send nothing and a text button must open nothing.
    EnableWindow(owner_, FALSE);
    driver_.script({[&] { driver_.tap(centre(button(CommandUndo))); },
                    [&] { driver_.tap(centre(button(CommandGameMenu))); },
                    [&] { EXPECT_EQ(platform::activePopupMenu(), nullptr); }});
    settle();
    EXPECT_TRUE(commands.empty());
    EnableWindow(owner_, TRUE);
}

TEST(ShellCalls, BadArgumentsAndAMissingLayoutFail) {
    Driver driver;
    SHMENUBARINFO info{};
    EXPECT_FALSE(SHCreateMenuBar(nullptr));
    EXPECT_FALSE(SHCreateMenuBar(&info));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ownerProc;
    windowClass.lpszClassName = u"MENU OWNER";
    RegisterClassW(&windowClass);
    HWND owner = CreateWindowExW(0, u"MENU OWNER", u"Owner", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    info.hwndParent = owner;
    // No layout has this identifier, so the call fails although parent and module are now valid,
    // and hwndMB stays null.
    info.nToolBarId = 999;
    info.hInstRes = platform::moduleInstance();
    EXPECT_FALSE(SHCreateMenuBar(&info));
    EXPECT_EQ(info.hwndMB, nullptr);
    // The same unknown layout identifier is accepted now, because an empty bar needs no layout; it
    // has no buttons.
    info.dwFlags = SHCMBF_EMPTYBAR;
    EXPECT_TRUE(SHCreateMenuBar(&info));
    EXPECT_EQ(SendMessageW(info.hwndMB, TB_BUTTONCOUNT, 0, 0), 0);
    EXPECT_FALSE(SHInitDialog(nullptr));
    DestroyWindow(info.hwndMB);
    DestroyWindow(owner);
}

TEST(ShellCalls, InitDialogSizesTheDialogBetweenTheBarsWithOkInTheCaption) {
    Driver driver;
    // The template is far smaller than the screen, so the full-screen rectangle checked below can
    // only come from SHInitDialog.
    const DLGTEMPLATEW small = {
        WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 60, 40, u"Small", 8, u"System", nullptr, 0};
    // Queued beforehand because DialogBoxIndirectParamW does not return until the dialog ends; the
    // step runs inside its message loop.
    driver.script({[&] {
        HWND dialog = platform::activeModalDialog();
        SHINITDLGINFO init{SHIDIM_FLAGS, dialog,
                           SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
        EXPECT_TRUE(SHInitDialog(&init));
        RECT place;
        GetWindowRect(dialog, &place);
        EXPECT_THAT(place, IsRect(0, 26, 240, 294));
        EXPECT_NE(static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)) & WS_EX_CAPTIONOKBTN, 0u);
        // The navigation bar's ok now sends IDOK; this procedure ends with what it is sent.
        driver.tap(platform::ScreenWidth - 12, platform::NavigationBarHeight / 2);
    }});
    auto procedure = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND) {
            // Adding 100 marks the result as coming from this line: IDOK is 1, so the box returns
            // 101, which neither a bare IDOK nor a failed call would give.
            EndDialog(dialog, static_cast<INT_PTR>(LOWORD(wParam)) + 100);
            return TRUE;
        }
        return message == WM_INITDIALOG;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(platform::moduleInstance(), &small, nullptr, procedure, 0), IDOK + 100);

    // The same structure goes through both calls, so fActive must be set by the first and cleared
    // by the second.
    SHACTIVATEINFO activate{};
    activate.cbSize = 12;
    EXPECT_TRUE(SHHandleWMActivate(nullptr, WA_ACTIVE, 0, &activate, 0));
    EXPECT_EQ(activate.fActive, 1u);
    EXPECT_TRUE(SHHandleWMActivate(nullptr, WA_INACTIVE, 0, &activate, 0));
    EXPECT_EQ(activate.fActive, 0u);
    EXPECT_FALSE(SHHandleWMSettingChange(nullptr, 0, 0, &activate));
}

} // namespace
