// Menu 102 with the "Game" and "Tools" pop-ups, and menu-bar layout 102 that uses it.
#include "platform/controls/menu.h"
#include "platform/shell/shell.h"
#include "platform/system/resource.h"

#include <iterator>

namespace {

const MENUITEMTEMPLATEW gameItems[] = {
    {MF_STRING, 40005, u"New Game"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 40004, u"Exit"},
};
const MENUITEMTEMPLATEW toolsItems[] = {
    {MF_STRING, 40027, u"Options"}, {MF_STRING, 1003, u"Scoreboard"}, {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 40003, u"About"},   {MF_STRING, 40028, u"Help"},
};
const MENUPOPUPTEMPLATEW popups[] = {
    {u"Game", gameItems, static_cast<WORD>(std::size(gameItems))},
    {u"Tools", toolsItems, static_cast<WORD>(std::size(toolsItems))},
};
const MENUTEMPLATEW menu = {popups, static_cast<WORD>(std::size(popups))};

constexpr BYTE DropDown = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;
const SHMENUBARBUTTON buttons[] = {
    {I_IMAGENONE, 40006, TBSTATE_ENABLED, DropDown, 40008, 0},
    {I_IMAGENONE, 40001, TBSTATE_ENABLED, DropDown, 104, 1},
    {I_IMAGENONE, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, NOMENU},
    {1, 40009, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, NOMENU},
    {I_IMAGENONE, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, NOMENU},
    {0, 40010, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, NOMENU},
    {I_IMAGENONE, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, NOMENU},
    {3, 40034, TBSTATE_ENABLED, TBSTYLE_AUTOSIZE, 0, NOMENU},
};
const SHMENUBARTEMPLATE menuBar = {102, buttons, static_cast<WORD>(std::size(buttons))};

const platform::ResourceEntry entries[] = {
    {RT_MENU, MAKEINTRESOURCEW(102), &menu, sizeof menu},
    {RT_RCDATA, MAKEINTRESOURCEW(102), &menuBar, sizeof menuBar},
};

platform::ResourceRegistrar registrar(entries, std::size(entries));

} // namespace
