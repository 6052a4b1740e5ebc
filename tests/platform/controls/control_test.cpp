// The control classes inside a dialog: radio groups, check boxes, disabled controls, list boxes
// with their selection and scrolling, and the drop-down combo box.
#include "support/dialog_driver.h"

#include <string>
#include <vector>

using namespace dialogtest;

namespace {

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

// WS_GROUP starts a group that runs to the next item with that style. So 101 to 103 are one group,
// and 104 begins another that takes in the items after it. The tab stops are 101, 104, 107 and
// 108, in that order. The group box comes last and its frame encloses 101 to 105. Changing the
// order or these styles changes what the key tests expect.
const DLGITEMTEMPLATEW items[] = {
    {WC_BUTTON, u"One", 0, 101, Child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 4, 4, 50, 10},
    {WC_BUTTON, u"Two", 0, 102, Child | BS_AUTORADIOBUTTON, 0, 4, 16, 50, 10},
    {WC_BUTTON, u"Three", 0, 103, Child | BS_AUTORADIOBUTTON, 0, 4, 28, 50, 10},
    {WC_BUTTON, u"Apart", 0, 104, Child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 4, 40, 50, 10},
    {WC_BUTTON, u"Tick", 0, 105, Child | BS_AUTOCHECKBOX | WS_DISABLED, 0, 4, 52, 50, 10},
    {WC_BUTTON, u"Plain", 0, 106, Child | BS_RADIOBUTTON, 0, 60, 4, 50, 10},
    {WC_LISTBOX, nullptr, 0, 107, Child | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0, 60, 20, 60,
     40},
    {WC_COMBOBOX, nullptr, 0, 108, Child | CBS_DROPDOWNLIST | WS_TABSTOP, 0, 4, 70, 70, 50},
    {WC_BUTTON, u"Frame", 0, -1, Child | BS_GROUPBOX, 0, 0, 0, 58, 66},
};
// The item count is taken from the array, so an added item cannot leave it out of step.
const DLGTEMPLATEW testDialog = {WS_POPUP | DS_SETFONT,
                                 0,
                                 0,
                                 0,
                                 130,
                                 130,
                                 u"Controls",
                                 8,
                                 u"System",
                                 items,
                                 static_cast<WORD>(std::size(items))};

// At file scope because controlsProc is a plain function and can reach no fixture. Each entry is a
// whole wParam, with the control's id in the low word and the notification code in the high word.
// Steps run inside run, which empties the list first.
std::vector<WPARAM> commands;

INT_PTR controlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (int i = 0; i < 12; ++i) {
            // Rows A to L, more than the box can show. The string dies at the end of each pass, so
            // the list box has to keep a copy of its own.
            std::u16string row = u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            SendDlgItemMessageW(dialog, 107, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
        SendDlgItemMessageW(dialog, 108, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"First"));
        SendDlgItemMessageW(dialog, 108, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Second"));
        // An index of -1 appends, so Third becomes entry 2.
        SendDlgItemMessageW(dialog, 108, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(u"Third"));
        SendDlgItemMessageW(dialog, 108, CB_SETCURSEL, 0, 0);
        // TRUE leaves the first focus to the dialog manager, which gives it to the first tab stop.
        return TRUE;
    }
    // Commands are recorded and nothing more. Even IDOK and IDCANCEL leave the dialog open, so a
    // step has to call EndDialog.
    if (message == WM_COMMAND) {
        commands.push_back(wParam);
        return TRUE;
    }
    return FALSE;
}

LRESULT plainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test an owner window and a driver. The dialog exists only while run is inside its
// modal loop, so dialog and item look their windows up afresh and are meant to be called from the
// steps.
class Controls : public testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = plainWindow;
        windowClass.lpszClassName = u"CONTROLS OWNER";
        // Runs before each test, so the same class name is registered again and again. The result
        // is not looked at; creating the window needs only that the class exists.
        RegisterClassW(&windowClass);
        owner_ = CreateWindowExW(0, u"CONTROLS OWNER", u"Owner", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(owner_); }

    // DialogBoxIndirectParamW does not return until the dialog ends, so the steps are handed to
    // the driver first and run from within the modal loop. Input made in one step is checked in
    // the next, after the loop has had its turn to deliver it. The last step must call EndDialog,
    // or the call would not come back.
    INT_PTR run(std::initializer_list<Step> steps) {
        commands.clear();
        driver_.script(steps);
        return DialogBoxIndirectParamW(platform::moduleInstance(), &testDialog, owner_, controlsProc, 0);
    }
    static HWND dialog() { return platform::activeModalDialog(); }
    static HWND item(int id) { return GetDlgItem(dialog(), id); }
    // The dots of a focus rectangle along the bottom row of a radio button's text: every other
    // pixel inverted.
    int focusDots(int id) const {
        RECT place{};
        GetWindowRect(item(id), &place);
        // The bottom of a window rectangle is exclusive, so the last row of pixels lies one above
        // it.
        const int y = place.bottom - 1;
        int dots = 0;
        // Starts 15 pixels in, to the right of the button's mark, and looks at 20 columns. A black
        // pixel followed by a white one counts as a dot, so an unbroken dotted line gives 10,
        // while a solid line or a blank row gives 0.
        for (int x = place.left + 15; x < place.left + 35; ++x) {
            dots += driver_.pixel(x, y) == 0 && driver_.pixel(x + 1, y) == 0xFFFFFF ? 1 : 0;
        }
        return dots;
    }
    // Looks through all commands since the list was last emptied and ignores their order and
    // number. A test that cares about newer ones has to clear the list before it acts.
    bool sawCommand(int id, WORD code) const {
        for (WPARAM c : commands) {
            if (c == MAKEWPARAM(static_cast<WORD>(id), code)) {
                return true;
            }
        }
        return false;
    }
    Driver driver_;
    HWND owner_ = nullptr;
};

TEST_F(Controls, AutomaticRadioButtonsClearTheirGroupOnlyAndTellTheParent) {
    run({[&] { driver_.tap(markOf(item(101))); },
         [&] {
             EXPECT_TRUE(checked(dialog(), 101));
             EXPECT_TRUE(sawCommand(101, BN_CLICKED));
             driver_.tap(markOf(item(104)));
         },
         [&] {
             EXPECT_TRUE(checked(dialog(), 101)) << "104 starts a group of its own";
             EXPECT_TRUE(checked(dialog(), 104));
             // 103 shares its group with 101 and not with 104, so this tap must clear the first
             // and leave the second.
             driver_.tap(markOf(item(103)));
         },
         [&] {
             EXPECT_FALSE(checked(dialog(), 101));
             EXPECT_TRUE(checked(dialog(), 103));
             EXPECT_TRUE(checked(dialog(), 104));
             // A plain radio button tells the parent and leaves its check alone.
             driver_.tap(markOf(item(106)));
         },
         [&] {
             EXPECT_FALSE(checked(dialog(), 106));
             EXPECT_TRUE(sawCommand(106, BN_CLICKED));
             // Sets the check from code: 102 is checked and the rest of the range 101 to 103 is
             // cleared, without a tap.
             CheckRadioButton(dialog(), 101, 103, 102);
             EXPECT_TRUE(checked(dialog(), 102));
             EXPECT_FALSE(checked(dialog(), 103));
             EndDialog(dialog(), 0);
         }});
}

TEST_F(Controls, ADisabledCheckBoxIsGreyAndDeafUntilEnabled) {
    run({[&] {
             RECT place;
             GetWindowRect(item(105), &place);
             // Greyed: no black pixel in its text or mark.
             int black = 0;
             // Counts black pixels over the whole control; an enabled control's text would show
             // some.
             for (int y = place.top; y < place.bottom; ++y) {
                 for (int x = place.left; x < place.right; ++x) {
                     black += driver_.pixel(x, y) == 0 ? 1 : 0;
                 }
             }
             EXPECT_EQ(black, 0);
             // Without this check a control that draws nothing at all would pass as grey.
             EXPECT_GT(inkIn(driver_, place), 10);
             driver_.tap(markOf(item(105)));
         },
         [&] {
             EXPECT_FALSE(checked(dialog(), 105));
             EXPECT_FALSE(sawCommand(105, BN_CLICKED));
             // Enabling takes effect at once, so the tap in the same step already reaches a live
             // control.
             EnableWindow(item(105), TRUE);
             driver_.tap(markOf(item(105)));
         },
         [&] {
             EXPECT_TRUE(checked(dialog(), 105));
             driver_.tap(markOf(item(105)));
         },
         [&] {
             EXPECT_FALSE(checked(dialog(), 105));
             EXPECT_TRUE(sawCommand(105, BN_CLICKED));
             EndDialog(dialog(), 0);
         }});
}

TEST_F(Controls, AListBoxSelectsTheTappedRowAndScrollsWhenTheRowsDoNotFit) {
    run({[&] {
             HWND list = item(107);
             EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 12);
             // No row is selected until the user or the program picks one.
             EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
             // The number given to listRow is the row's index in the list, not its place on the
             // screen, as the steps after the scroll show.
             RECT row = listRow(list, 1);
             driver_.tap(row.left + 5, (row.top + row.bottom) / 2);
         },
         [&] {
             HWND list = item(107);
             EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
             EXPECT_TRUE(sawCommand(107, LBN_SELCHANGE));
             EXPECT_EQ(listText(list, 1), u"Row B");
             // The down arrow at the bottom of the bar scrolls by a row.
             RECT place;
             GetWindowRect(list, &place);
             // A point just inside the lower right corner, where the scroll bar has its down
             // arrow.
             driver_.tap(place.right - 5, place.bottom - 4);
         },
         [&] {
             HWND list = item(107);
             EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
             RECT row = listRow(list, 1); // now the first row shown
             RECT place;
             GetWindowRect(list, &place);
             // The extra pixel is the border that WS_BORDER draws. Row 1 sits right under it once
             // row 0 has been scrolled away.
             EXPECT_EQ(row.top, place.top + 1);
             RECT next = listRow(list, 2);
             // Row 2 is now the second row shown. Getting 2 back and not 1 proves that the tap's
             // position is added to the top index.
             driver_.tap(next.left + 5, (next.top + next.bottom) / 2);
         },
         [&] {
             HWND list = item(107);
             EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
             // 11 is the last of the 12 rows and lies below the visible part.
             SendMessageW(list, LB_SETCURSEL, 11, 0);
             EXPECT_GT(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1) << "the selection is scrolled into view";
             // One past the end is refused with LB_ERR.
             EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 12, 0), LB_ERR);
             // Emptying the list has to drop the selection too, or it would point at a row that no
             // longer exists.
             SendMessageW(list, LB_RESETCONTENT, 0, 0);
             EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
             EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
             EndDialog(dialog(), 0);
         }});
}

TEST_F(Controls, TheComboBoxOpensOnATapAndClosesOnAChoiceOrATapElsewhere) {
    POINT thirdRow{};
    run({[&] {
             HWND combo = item(108);
             EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
             EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
             EXPECT_EQ(SendMessageW(combo, CB_LIMITTEXT, 35, 0), TRUE);
             RECT field;
             GetWindowRect(combo, &field);
             // The template's height of 50 units makes room for the open list; a closed combo box
             // must not report that as its own rectangle.
             EXPECT_LT(field.bottom - field.top, 30) << "closed, only the field shows";
             driver_.tap(centreOf(combo));
         },
         [&] {
             HWND combo = item(108);
             EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
             EXPECT_TRUE(sawCommand(108, CBN_DROPDOWN));
             RECT field;
             GetWindowRect(combo, &field);
             int rowHeight =
                 platform::fontHeight(reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
             // The list opens below the field, one pixel down for its border. Two whole rows and
             // half a row further is the middle of entry 2: with rows 16 pixels high that is 1 +
             // 32 + 8 = 41 below the field.
             thirdRow = {field.left + 10, field.bottom + 1 + 2 * rowHeight + rowHeight / 2};
             EXPECT_GT(inkIn(driver_, {field.left + 2, field.bottom + 1, field.right - 2,
                                       field.bottom + 3 * rowHeight}),
                       30)
                 << "the open list shows its rows";
             driver_.save("control-combo-open");
             driver_.tap(thirdRow);
         },
         [&] {
             HWND combo = item(108);
             EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
             EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
             EXPECT_TRUE(sawCommand(108, CBN_SELCHANGE));
             EXPECT_TRUE(sawCommand(108, CBN_CLOSEUP));
             // Opened a second time, to be closed without a choice.
             driver_.tap(centreOf(combo));
         },
         [&] {
             EXPECT_TRUE(SendMessageW(item(108), CB_GETDROPPEDSTATE, 0, 0));
             // The first choice already recorded a CBN_SELCHANGE; cleared here, so that its
             // absence can be checked after the tap elsewhere.
             commands.clear();
             driver_.tap(markOf(item(104))); // elsewhere: closes the list, and the tap goes no further
         },
         [&] {
             EXPECT_FALSE(SendMessageW(item(108), CB_GETDROPPEDSTATE, 0, 0));
             // A cancelled list keeps the earlier choice, and the parent hears CBN_SELENDCANCEL in
             // place of a change.
             EXPECT_EQ(SendMessageW(item(108), CB_GETCURSEL, 0, 0), 2);
             EXPECT_FALSE(checked(dialog(), 104));
             EXPECT_FALSE(sawCommand(108, CBN_SELCHANGE));
             EXPECT_TRUE(sawCommand(108, CBN_SELENDCANCEL));
             EndDialog(dialog(), 0);
         }});
}

TEST_F(Controls, ATapOnAGroupBoxReachesTheControlInsideIt) {
    // The frame covers the radio buttons and has no use for taps itself, so the hit test must look
    // past it to the button under the finger.
    run({[&] {
             // 102 lies inside the group box's frame.
             driver_.tap(markOf(item(102)));
         },
         [&] {
             EXPECT_TRUE(checked(dialog(), 102));
             EndDialog(dialog(), 0);
         }});
}

} // namespace

// The dialog manager's keys: Tab and Shift+Tab go round the tab stops in template order, the
// arrows go round a group of radio buttons and check each, Space presses, a list and a combo box
// take Up, Down, Home and End; Enter and Escape are the dialog's OK and Cancel.
TEST_F(Controls, TheKeysMoveTheFocusChooseAndPressAsTheDialogManagerDoes) {
    run({[&] {
             EXPECT_EQ(GetFocus(), item(101)) << "the first tab stop";
             driver_.key(VK_TAB);
         },
         [&] {
             // Tab passed over 102 and 103, which are not tab stops; the arrows are the way to
             // them.
             EXPECT_EQ(GetFocus(), item(104));
             driver_.key(VK_TAB, false, true);
         },
         [&] {
             EXPECT_EQ(GetFocus(), item(101));
             driver_.key(VK_DOWN);
         },
         [&] {
             EXPECT_EQ(GetFocus(), item(102));
             EXPECT_TRUE(checked(dialog(), 102));
             EXPECT_TRUE(sawCommand(102, BN_CLICKED));
             driver_.key(VK_UP);
             // From 102 the first Up goes to 101 and the second wraps to 103.
             driver_.key(VK_UP); // round the group's start to its end, not into the next group
         },
         [&] {
             EXPECT_EQ(GetFocus(), item(103));
             EXPECT_TRUE(checked(dialog(), 103));
             EXPECT_FALSE(checked(dialog(), 102));
             EXPECT_FALSE(checked(dialog(), 104));
             driver_.key(VK_TAB);
             // Arriving by Tab does not check 104; the space bar does.
             driver_.key(VK_SPACE);
         },
         [&] {
             EXPECT_TRUE(checked(dialog(), 104));
             EXPECT_TRUE(checked(dialog(), 103)) << "a group of its own";
             driver_.key(VK_TAB);
             // Tab goes from 104 to the list box, past the disabled 105 and the plain 106. With
             // nothing selected yet, Down picks row 0.
             driver_.key(VK_DOWN);
         },
         [&] {
             EXPECT_EQ(GetFocus(), item(107));
             EXPECT_EQ(SendMessageW(item(107), LB_GETCURSEL, 0, 0), 0);
             driver_.key(VK_END);
         },
         [&] {
             EXPECT_EQ(SendMessageW(item(107), LB_GETCURSEL, 0, 0), 11);
             EXPECT_GT(SendMessageW(item(107), LB_GETTOPINDEX, 0, 0), 0)
                 << "the last row is scrolled into view";
             driver_.key(VK_HOME);
             // Home goes to row 0 and Down to row 1, which is what the next step reads.
             driver_.key(VK_DOWN);
         },
         [&] {
             EXPECT_EQ(SendMessageW(item(107), LB_GETCURSEL, 0, 0), 1);
             EXPECT_TRUE(sawCommand(107, LBN_SELCHANGE));
             driver_.key(VK_TAB);
             // The combo box stays closed here: the keys change its choice without opening the
             // list, and the parent is still told.
             driver_.key(VK_END);
         },
         [&] {
             EXPECT_EQ(GetFocus(), item(108));
             EXPECT_EQ(SendMessageW(item(108), CB_GETCURSEL, 0, 0), 2);
             EXPECT_TRUE(sawCommand(108, CBN_SELCHANGE));
             driver_.key(VK_UP);
         },
         [&] {
             EXPECT_EQ(SendMessageW(item(108), CB_GETCURSEL, 0, 0), 1);
             driver_.key(VK_TAB); // round the end to the first tab stop
         },
         [&] {
             EXPECT_EQ(GetFocus(), item(101));
             driver_.key(VK_RETURN);
             // Both keys fit into one step because the procedure only records them. The template
             // has no button with either id, so the commands come from the dialog manager itself.
             driver_.key(VK_ESCAPE);
         },
         [&] {
             EXPECT_TRUE(sawCommand(IDOK, BN_CLICKED));
             EXPECT_TRUE(sawCommand(IDCANCEL, BN_CLICKED));
             EndDialog(dialog(), 0);
         }});
}

TEST_F(Controls, TheFocusedControlShowsADottedFocusRectangle) {
    run({[&] {
             // An unbroken line would count 10; asking for 8 leaves room for a letter of the text
             // that reaches into the row.
             EXPECT_GE(focusDots(101), 8);
             // 104 is a tab stop without the focus, so it must show no dots.
             EXPECT_EQ(focusDots(104), 0);
             driver_.key(VK_TAB);
         },
         [&] {
             EXPECT_EQ(focusDots(101), 0) << "the rectangle goes with the focus";
             EXPECT_GE(focusDots(104), 8);
             driver_.save("controls-focus");
             EndDialog(dialog(), 0);
         }});
}
