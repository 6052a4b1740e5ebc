// Modal dialogs from templates and message boxes, driven by taps through the headless presenter.
#include "platform/system/thread.h"

#include "support/dialog_driver.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace dialogtest;

namespace {

LRESULT plainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class on each call, as each test makes its own owner. The caller destroys the
// window.
HWND makeOwner() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainWindow;
    windowClass.lpszClassName = u"OWNER";
    RegisterClassW(&windowClass);
    HWND owner = CreateWindowExW(0, u"OWNER", u"Owner", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    return owner;
}

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
// The first few values from WM_USER belong to the dialog manager's own DM_ messages, so the test's
// messages start above them.
constexpr UINT Ping = WM_USER + 5;
constexpr UINT EndFromThread = WM_USER + 6;

// Button 10 is the first tab stop and so the default place of the focus. The label has the id -1,
// since nobody looks it up.
const DLGITEMTEMPLATEW testItems[] = {
    {WC_STATIC, u"Label", 0, -1, Child | SS_LEFT, 0, 4, 4, 60, 10},
    {WC_BUTTON, u"Go", 0, 10, Child | BS_PUSHBUTTON | WS_TABSTOP, 0, 4, 20, 50, 14},
    {WC_BUTTON, u"Other", 0, 11, Child | BS_PUSHBUTTON | WS_TABSTOP, 0, 60, 20, 50, 14},
};
// The 3 at the end is the number of entries in testItems and has to change with them.
const DLGTEMPLATEW testDialog = {
    WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 120, 60, u"Test", 8, u"System", testItems, 3};

// What testProc saw, and one switch for how it behaves. It is shared by the tests, so each test
// that opens the dialog resets it first and sets the switch afterwards.
struct Seen {
    std::vector<WPARAM> commands;
    LPARAM initParam = 0;
    bool giveFocusToOther = false;
} seen;

INT_PTR testProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        seen.initParam = lParam;
        if (seen.giveFocusToOther) {
            // FALSE tells the dialog manager that the procedure has placed the focus itself; with
            // TRUE it would move it to button 10.
            SetFocus(GetDlgItem(dialog, 11));
            return FALSE;
        }
        return TRUE;
    case WM_COMMAND:
        seen.commands.push_back(wParam);
        // Button 11 is recorded and leaves the dialog open, so a test can tap it first and still
        // end with 10.
        if (LOWORD(wParam) == 10) {
            EndDialog(dialog, 42);
        }
        return TRUE;
    case Ping:
        // A dialog procedure's return value says only whether the message was handled. The answer
        // for the sender goes into this slot, so SendMessageW yields 77 and not TRUE.
        SetWindowLongPtrW(dialog, DWL_MSGRESULT, 77);
        return TRUE;
    case EndFromThread:
        EndDialog(dialog, 99);
        return TRUE;
    default:
        return FALSE;
    }
}

TEST(DialogBox, ATapOnAButtonReachesTheProcedureAndEndDialogEndsTheLoop) {
    Driver driver;
    HWND owner = makeOwner();
    seen = {};
    driver.script({[&] {
                       HWND dialog = platform::activeModalDialog();
                       ASSERT_NE(dialog, nullptr);
                       // The owner is disabled for as long as the dialog is up and must be enabled
                       // again after it.
                       EXPECT_FALSE(IsWindowEnabled(owner));
                       EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 10))
                           << "TRUE from WM_INITDIALOG: the first tab stop";
                       EXPECT_EQ(SendMessageW(dialog, Ping, 0, 0), 77)
                           << "a handled message returns DWL_MSGRESULT";
                       driver.tap(control(dialog, 11));
                   },
                   [&] { driver.tap(control(platform::activeModalDialog(), 10)); }});
    // The 1234 travels to WM_INITDIALOG as lParam, and the 42 comes back from EndDialog in
    // testProc.
    EXPECT_EQ(DialogBoxIndirectParamW(platform::moduleInstance(), &testDialog, owner, testProc, 1234), 42);
    EXPECT_EQ(seen.initParam, 1234);
    ASSERT_EQ(seen.commands.size(), 2u);
    EXPECT_EQ(seen.commands[0], MAKEWPARAM(11, BN_CLICKED));
    EXPECT_EQ(seen.commands[1], MAKEWPARAM(10, BN_CLICKED));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetForegroundWindow(), owner);
    EXPECT_EQ(platform::activeModalDialog(), nullptr);
    DestroyWindow(owner);
}

TEST(DialogBox, AProcedureThatSetsTheFocusKeepsIt) {
    Driver driver;
    HWND owner = makeOwner();
    seen = {};
    seen.giveFocusToOther = true;
    driver.script({[&] {
        HWND dialog = platform::activeModalDialog();
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 11));
        // Called from the step and not from the procedure; its 3 becomes the result in the same
        // way.
        EndDialog(dialog, 3);
    }});
    EXPECT_EQ(DialogBoxIndirectParamW(platform::moduleInstance(), &testDialog, owner, testProc, 0), 3);
    DestroyWindow(owner);
}

TEST(DialogBox, MessagesSentByAnotherThreadRunInTheModalLoop) {
    Driver driver;
    HWND owner = makeOwner();
    seen = {};
    // Declared outside the step so that it outlives it and can be joined after the dialog has
    // closed.
    std::thread sender;
    driver.script({[&] {
        HWND dialog = platform::activeModalDialog();
        // SendMessageW waits until the dialog's own thread has handled the message. Joining inside
        // the step would hold up the very loop that has to do so. The handle is copied because the
        // local is gone once the step returns.
        sender = std::thread([dialog] { SendMessageW(dialog, EndFromThread, 0, 0); });
    }});
    EXPECT_EQ(DialogBoxIndirectParamW(platform::moduleInstance(), &testDialog, owner, testProc, 0), 99);
    sender.join();
    DestroyWindow(owner);
}

TEST(DialogBox, DialogUnitsComeFromTheFont) {
    Driver driver;
    HWND owner = makeOwner();
    seen = {};
    HFONT font = nullptr;
    driver.script({[&] {
        HWND dialog = platform::activeModalDialog();
        font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        platform::DialogBaseUnits units = platform::dialogBaseUnits(font);
        EXPECT_GE(units.x, 4);
        EXPECT_GE(units.y, 10);
        RECT place;
        GetWindowRect(dialog, &place);
        // A horizontal dialog unit is a quarter of the font's base width and a vertical one an
        // eighth of its height, rounded to the nearest pixel. With base units of 7 and 16 the
        // window is (840 + 2) / 4 = 210 wide and (960 + 4) / 8 = 120 high.
        EXPECT_EQ(place.right - place.left, (120 * units.x + 2) / 4);
        EXPECT_EQ(place.bottom - place.top, (60 * units.y + 4) / 8);
        RECT button;
        GetWindowRect(GetDlgItem(dialog, 11), &button);
        EXPECT_EQ(button.left - place.left, (60 * units.x + 2) / 4);
        // Button 11's rectangle in dialog units: 60 and 20 from the template, plus its width of 50
        // and height of 14. MapDialogRect must round just as the creation of the controls did.
        RECT mapped{60, 20, 110, 34};
        EXPECT_TRUE(MapDialogRect(dialog, &mapped));
        EXPECT_EQ(mapped.left, button.left - place.left);
        EXPECT_EQ(mapped.top, button.top - place.top);
        EndDialog(dialog, 0);
    }});
    DialogBoxIndirectParamW(platform::moduleInstance(), &testDialog, owner, testProc, 0);
    DestroyWindow(owner);
}

TEST(DialogBox, ATemplateWithAnUnknownClassFails) {
    Driver driver;
    const DLGITEMTEMPLATEW items[] = {{u"NO SUCH CLASS", u"x", 0, 1, Child, 0, 0, 0, 10, 10}};
    const DLGTEMPLATEW broken = {WS_POPUP, 0, 0, 0, 50, 50, u"", 8, u"System", items, 1};
    // Failure is -1 and comes back without a modal loop, so no steps are scripted. A missing
    // template fails in the same way.
    EXPECT_EQ(DialogBoxIndirectParamW(platform::moduleInstance(), &broken, nullptr, testProc, 0), -1);
    EXPECT_EQ(DialogBoxIndirectParamW(platform::moduleInstance(), nullptr, nullptr, testProc, 0), -1);
    EXPECT_FALSE(EndDialog(nullptr, 1));
}

// Finds the button of a message box by its text.
HWND boxButton(HWND box, const std::u16string& label) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Room for 15 characters and the terminator; a longer caption would be cut and match no
        // longer label.
        WCHAR text[16] = {};
        GetWindowTextW(child, text, 16);
        if (label == text) {
            return child;
        }
    }
    return nullptr;
}

TEST(MessageBox, YesNoAnswersWithTheButtonTappedAndClosingSaysNo) {
    Driver driver;
    HWND owner = makeOwner();
    driver.script({[&] {
        HWND box = platform::activeModalDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(IsWindowEnabled(owner));
        RECT place;
        GetWindowRect(box, &place);
        // Left plus right equals the screen's width exactly when the box is centred. Vertically
        // one pixel is allowed, because an odd remainder cannot be split evenly.
        EXPECT_EQ(place.left + place.right, platform::ScreenWidth);
        EXPECT_NEAR(place.top + place.bottom, platform::ScreenHeight, 1);
        ASSERT_NE(boxButton(box, u"Yes"), nullptr);
        ASSERT_NE(boxButton(box, u"No"), nullptr);
        // The question mark: a blue disc left of the text.
        EXPECT_GT(inkIn(driver, {place.left + 10, place.top + 20, place.left + 34, place.top + 50}), 100);
        driver.save("messagebox-question");
        driver.tap(centreOf(boxButton(box, u"Yes")));
    }});
    EXPECT_EQ(MessageBoxW(owner, u"This is a Portrait Game.\nSwitch to Portrait display?", u"Quintarole",
                          MB_YESNO | MB_ICONQUESTION),
              IDYES);
    EXPECT_TRUE(IsWindowEnabled(owner));

    driver.script({[&] { driver.tap(centreOf(boxButton(platform::activeModalDialog(), u"No"))); }});
    EXPECT_EQ(MessageBoxW(owner, u"Question?", u"Quintarole", MB_YESNO | MB_ICONQUESTION), IDNO);

    // Posted and not sent, so the step returns before the box begins to close. Closing a box that
    // has no Cancel button must still give one of its two answers.
    driver.script({[&] { PostMessageW(platform::activeModalDialog(), WM_CLOSE, 0, 0); }});
    EXPECT_EQ(MessageBoxW(owner, u"Question?", u"Quintarole", MB_YESNO), IDNO);
    DestroyWindow(owner);
}

TEST(MessageBox, OkBoxesAnswerOkHoweverTheyClose) {
    Driver driver;
    HWND owner = makeOwner();
    driver.script({[&] { driver.tap(centreOf(boxButton(platform::activeModalDialog(), u"OK"))); }});
    // Has no owner, and the OK button gives the plain answer.
    EXPECT_EQ(MessageBoxW(nullptr, u"Please make your selection first.", u"Reset Error!", MB_OK), IDOK);
    driver.script({[&] {
        EXPECT_FALSE(IsWindowEnabled(owner)) << "a box without an owner still holds the program";
        // Escape has no Cancel to choose in this box, so it must come back as IDOK too.
        driver.key(VK_ESCAPE);
    }});
    EXPECT_EQ(MessageBoxW(nullptr, u"Unable to create Quintarole AI thread.", u"Error", MB_OK), IDOK);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

} // namespace
