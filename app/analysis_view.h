// The analysis panel of this run of the program: the table of the solved game looked for once, on
// first use, and the panel following the live game. Only the window thread calls these.
#pragma once

#include "explorer/panel.h"
#include "platform/wm/presenter.h"

#include <string>
#include <vector>

namespace app {

// Where the table is looked for: QUINTAROLE_TABLE when set, else where ./run solve writes it (from
// the working folder and from the program's own build folder) and the store's folder.
std::vector<std::string> tablePlaces();

AnalysisPanel& analysisPanel();

// Brings the panel up to the live board; cheap when nothing moved.
void followLiveGame();

// The panel beside the screen for the presenters (F2), shown or hidden as it was at the end of
// the last run: a file of its own in the store's folder keeps that, apart from the handheld's
// registry.
platform::SidePanel& analysisSidePanel();

} // namespace app
