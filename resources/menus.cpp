// Menu 102 with the "Game" and "Tools" pop-ups, and menu-bar layout 102 that uses it.
#include "platform/controls/menu.h"
#include "platform/menubar/shell.h"
#include "platform/system/resource.h"
#include "resources/ids.h"

#include <iterator>

namespace {

const MENUITEMTEMPLATEW gameItems[] = {
    {MF_STRING, CommandNewGame, u"New Game"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, CommandExit, u"Exit"},
};
// Five entries, counting the separator, which has neither a command nor text.
const MENUITEMTEMPLATEW toolsItems[] = {
    {MF_STRING, CommandOptions, u"Options"},
    {MF_STRING, CommandScoreboard, u"Scoreboard"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, CommandAbout, u"About"},
    {MF_STRING, CommandHelp, u"Help"},
};
// The order matters: the Game and Tools buttons below pick their pop-up by its position here, 0
// and 1.
const MENUPOPUPTEMPLATEW popups[] = {
    {u"Game", gameItems, static_cast<WORD>(std::size(gameItems))},
    {u"Tools", toolsItems, static_cast<WORD>(std::size(toolsItems))},
};
const MENUTEMPLATEW menu = {popups, static_cast<WORD>(std::size(popups))};

constexpr BYTE DropDown = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;
// The last field is the pop-up's position in the menu, or NOMENU where a button opens none. The
// first is a picture number, so Undo uses 1, Redo 0 and CommandQuitGame 3, whatever their order on
// the bar.
const SHMENUBARBUTTON buttons[] = {
    {I_IMAGENONE, CommandGameMenu, TBSTATE_ENABLED, DropDown, StringGameMenu, 0},
    {I_IMAGENONE, CommandToolsMenu, TBSTATE_ENABLED, DropDown, StringToolsMenu, 1},
    {I_IMAGENONE, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, NOMENU},
    {1, CommandUndo, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, NOMENU},
    {I_IMAGENONE, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, NOMENU},
    {0, CommandRedo, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, NOMENU},
    {I_IMAGENONE, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, NOMENU},
    {3, CommandQuitGame, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, NOMENU},
};
const SHMENUBARTEMPLATE menuBar = {MenuBarResource, buttons, static_cast<WORD>(std::size(buttons))};

// Both entries carry number 102 and differ only by type. Each size covers just the top structure,
// not the arrays its pointers lead to.
const platform::ResourceEntry entries[] = {
    {RT_MENU, MAKEINTRESOURCEW(MenuBarResource), &menu, sizeof menu},
    {RT_RCDATA, MAKEINTRESOURCEW(MenuBarResource), &menuBar, sizeof menuBar},
};

// Constructed during static initialization, after the tables above it, so no explicit call is
// needed.
platform::ResourceRegistrar registrar(entries, std::size(entries));

} // namespace
