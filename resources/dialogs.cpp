// The program's five dialog templates: About, Help, Options, the scoreboard and the tournament
// question. Places and sizes are in dialog units of the 8-point "System" font.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/system/resource.h"
#include "resources/ids.h"

#include <iterator>

namespace {

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
// An icon item carries this number in the field after its text, which is null; text items put 0
// there.
constexpr WORD Icon = ProgramIcon;
constexpr WCHAR Font[] = u"System";

// Taking the array by reference lets the compiler deduce N, so a template's item count follows its
// list: tournamentItems gives 3. A pointer would not compile here.
template <std::size_t N> constexpr WORD countOf(const DLGITEMTEMPLATEW (&)[N]) {
    return static_cast<WORD>(N);
}

// Fields run class, text, icon number, control id, style, extended style, then x, y, width and
// height. The id -1 marks items that the dialog code has no need to address. The lowest text ends
// at 51 + 58 = 109, inside the template's height of 121.
const DLGITEMTEMPLATEW aboutItems[] = {
    {WC_STATIC, nullptr, Icon, -1, Child | SS_ICON, 0, 12, 14, 20, 20},
    {WC_STATIC, u"Quintarole Version 1.0.3 ", 0, -1, Child | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 38, 13, 77,
     15},
    {WC_STATIC, u"Slide, surround and capture on 21 points.", 0, -1, Child | SS_LEFT | WS_GROUP, 0, 38, 30,
     80, 21},
    {WC_STATIC,
     u"Shut a group of stones in and it leaves the board. Keep three stones or more to win.\n\n"
     u"We wish you a happy gaming experience.",
     0, -1, Child | SS_LEFT | WS_GROUP, 0, 14, 51, 100, 58},
};

// BS_RADIOBUTTON without AUTO does not check itself when clicked; the dialog procedure has to set
// the state. BS_PUSHLIKE draws the radio button as a raised panel, and the multiline, left and top
// styles let a long rule wrap from its upper left corner.
constexpr DWORD RulePanel = BS_RADIOBUTTON | BS_PUSHLIKE | BS_MULTILINE | BS_LEFT | BS_TOP;

// List order sets the keyboard order, not the place on screen: the capture panel comes after the
// loss panel here but is drawn above it, at 78 against 95. Its text fits one line, so it does
// without the multiline and top styles. WS_GROUP on the tournament note ends the panels' group.
const DLGITEMTEMPLATEW helpItems[] = {
    {WC_STATIC, u"A turn based game.", 0, -1, Child | SS_LEFT, 0, 14, 17, 67, 9},
    {WC_BUTTON,
     u"You move first. Click on any white piece to select, then click on any adjacent empty spot to move "
     u"it. This completes your turn.",
     0, MoveRulePanel, Child | RulePanel, 0, 12, 29, 90, 45},
    {WC_BUTTON, u"Whoever has 2 pieces or less loses the game.", 0, LossRulePanel, Child | RulePanel, 0, 12,
     95, 96, 20},
    {WC_BUTTON, u"Surrounded pieces removed.", 0, CaptureRulePanel,
     Child | BS_RADIOBUTTON | BS_PUSHLIKE | BS_LEFT, 0, 12, 78, 96, 12},
    {WC_STATIC, u"No Undo/Redo in a tournament.", 0, -1, Child | SS_LEFT | WS_GROUP, 0, 14, 124, 111, 10},
    {WC_STATIC, nullptr, Icon, -1, Child | SS_ICON, 0, 107, 14, 20, 20},
    {WC_BUTTON, u"Game Rules:", 0, -1, Child | BS_GROUPBOX, 0, 6, 6, 129, 133},
};

// Auto radio buttons clear the others of their group when one is chosen. The options list has no
// WS_GROUP, so the five opponents form one group; setting that style on an item between them would
// allow two choices at once.
constexpr DWORD OpponentButton = BS_AUTORADIOBUTTON | WS_TABSTOP;

// The opponent buttons' ids are also what readOpponentLevel compares with the stored option, so
// renumbering them changes the meaning of choices already saved. The Human button starts greyed
// and stays so until code enables it. The combo box's height of 36 includes its dropped list, not
// just the closed field.
const DLGITEMTEMPLATEW optionsItems[] = {
    {WC_STATIC, nullptr, Icon, -1, Child | SS_ICON | WS_BORDER, 0, 109, 4, 20, 20},
    {WC_BUTTON, u"Human (Dude)", 0, HumanButton, Child | OpponentButton | WS_DISABLED, 0, 15, 96, 78, 9},
    {WC_BUTTON, u"Computer AI (Novice)", 0, NoviceButton, Child | OpponentButton, 0, 15, 40, 86, 9},
    {WC_BUTTON, u"Computer AI (Amateur)", 0, AmateurButton, Child | OpponentButton, 0, 15, 55, 89, 9},
    {WC_BUTTON, u"Computer AI (Pro)", 0, ProButton, Child | OpponentButton, 0, 15, 69, 87, 9},
    {WC_BUTTON, u"Computer AI (Diehard)", 0, DiehardButton, Child | OpponentButton, 0, 15, 83, 94, 9},
    {WC_COMBOBOX, nullptr, 0, OwnerBox, Child | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, 0, 36, 8, 69, 36},
    {WC_BUTTON, u"Choose your opponent :", 0, -1, Child | BS_GROUPBOX, 0, 7, 26, 121, 84},
    {WC_BUTTON, u"Enter Tournament Mode.", 0, TournamentBox, Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 115,
     96, 10},
    {WC_BUTTON, u"Turn off Game Over sound.", 0, SoundBox, Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 128,
     104, 10},
    {WC_STATIC, u"You are", 0, -1, Child | SS_LEFT, 0, 7, 9, 26, 9},
};

// There is no LBS_SORT, so rows keep the order in which they are added and one index means the
// same opponent in all four lists. LBS_NOINTEGRALHEIGHT keeps the lists at the exact height given
// instead of shrinking them to whole rows. LBS_NOTIFY reports selection changes to the dialog.
constexpr DWORD ScoreList = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// Headings share the x of the list below them (7, 66, 88 and 110), so a column has to be moved in
// both places. The last column ends at 110 + 18 = 128 of the dialog's 135 units.
const DLGITEMTEMPLATEW scoreboardItems[] = {
    {WC_STATIC, u"Scoreboard for", 0, -1, Child | SS_LEFT | WS_BORDER, 0, 46, 8, 50, 11},
    {WC_STATIC, nullptr, Icon, -1, Child | SS_ICON, 0, 9, 8, 20, 20},
    {WC_BUTTON, u"Reset Item", 0, ResetItemButton, Child | BS_PUSHBUTTON | WS_TABSTOP, 0, 41, 123, 52, 14},
    {WC_COMBOBOX, nullptr, 0, OwnerBox, Child | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_VSCROLL, 0, 37, 24,
     76, 36},
    {WC_LISTBOX, nullptr, 0, OpponentList, Child | ScoreList, 0, 7, 49, 52, 65},
    {WC_LISTBOX, nullptr, 0, WinList, Child | ScoreList, 0, 66, 49, 18, 65},
    {WC_LISTBOX, nullptr, 0, LoseList, Child | ScoreList, 0, 88, 49, 18, 65},
    {WC_LISTBOX, nullptr, 0, DrawList, Child | ScoreList, 0, 110, 49, 18, 65},
    {WC_STATIC, u"Opponent", 0, -1, Child | SS_LEFT | WS_GROUP, 0, 7, 38, 33, 8},
    {WC_STATIC, u"Win", 0, -1, Child | SS_LEFT | WS_GROUP, 0, 66, 38, 13, 8},
    {WC_STATIC, u"Lose", 0, -1, Child | SS_LEFT | WS_GROUP, 0, 88, 38, 16, 8},
    {WC_STATIC, u"Draw", 0, -1, Child | SS_LEFT | WS_GROUP, 0, 110, 38, 18, 8},
};

// The two answers exclude each other, being auto radio buttons in one group. A template cannot
// check a button, so an initial answer has to come from the dialog procedure.
const DLGITEMTEMPLATEW tournamentItems[] = {
    {WC_BUTTON, u"This is a Draw.", 0, DrawButton, Child | BS_AUTORADIOBUTTON, 0, 12, 16, 59, 10},
    {WC_BUTTON, u"White gives up.", 0, GiveUpButton, Child | BS_AUTORADIOBUTTON, 0, 12, 28, 63, 10},
    {WC_BUTTON, u"Quit this game ?", 0, -1, Child | BS_GROUPBOX | BS_LEFT, 0, 6, 5, 73, 38},
};

// The caption's OK button stands in for one among the items. DS_SETFONT announces the point size
// and face name; without it the dialog would use the default font and its units would scale
// differently.
const DLGTEMPLATEW about = {WS_POPUP | WS_CAPTION | DS_SETFONT,
                            WS_EX_CAPTIONOKBTN,
                            0,
                            0,
                            129,
                            121,
                            u"About",
                            8,
                            Font,
                            aboutItems,
                            countOf(aboutItems)};
// WS_SYSMENU gives the caption a close box, as this dialog has no OK button.
const DLGTEMPLATEW help = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                           0,
                           0,
                           0,
                           139,
                           146,
                           u"Help",
                           8,
                           Font,
                           helpItems,
                           countOf(helpItems)};
// DS_CENTER places the window, so the position 0, 0 has no effect.
const DLGTEMPLATEW options = {WS_POPUP | WS_CAPTION | DS_CENTER | DS_SETFOREGROUND | DS_MODALFRAME |
                                  DS_SETFONT,
                              WS_EX_CLIENTEDGE,
                              0,
                              0,
                              139,
                              148,
                              u"Options",
                              8,
                              Font,
                              optionsItems,
                              countOf(optionsItems)};
const DLGTEMPLATEW scoreboard = {WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFOREGROUND | DS_MODALFRAME |
                                     DS_SETFONT,
                                 WS_EX_CLIENTEDGE,
                                 0,
                                 0,
                                 135,
                                 152,
                                 u"",
                                 8,
                                 Font,
                                 scoreboardItems,
                                 countOf(scoreboardItems)};
// Has both an OK button and a close box, so confirming an answer and leaving without one can be
// told apart.
const DLGTEMPLATEW tournament = {WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                 WS_EX_CAPTIONOKBTN,
                                 0,
                                 0,
                                 87,
                                 49,
                                 u"Tournament",
                                 8,
                                 Font,
                                 tournamentItems,
                                 countOf(tournamentItems)};

// The entry receives the template's address, so value must be an object of static lifetime such as
// those above, never a temporary. The size covers the template structure alone; the items are
// reached through its pointer.
platform::ResourceEntry dialog(UINT id, const DLGTEMPLATEW& value) {
    return {RT_DIALOG, MAKEINTRESOURCEW(id), &value, sizeof value};
}

// A new dialog needs a line here, or its template is not registered under its id.
const platform::ResourceEntry entries[] = {
    dialog(AboutDialog, about), dialog(OptionsDialog, options),       dialog(ScoreboardDialog, scoreboard),
    dialog(HelpDialog, help),   dialog(TournamentDialog, tournament),
};

// Nothing refers to this object by name: constructing it does the registering. Objects in one file
// are initialized in order of definition, so it must stay below entries.
platform::ResourceRegistrar registrar(entries, std::size(entries));

} // namespace
