// The analysis panel in the page: the program keeps the panel (the same model the desktop draws)
// and hands the page its content to show as HTML; the table comes from the page's host a range
// at a time, the page fetching the ranges the program names.
#pragma once

namespace app {

// Runs on the program's thread whenever it looks for input (the presenter's poll).
void pollWebAnalysis();

} // namespace app
