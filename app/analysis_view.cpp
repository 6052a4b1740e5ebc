/*
 * Joins one solved-game table and one AnalysisPanel to the panel that the presenters show beside
 * the screen. Screen changes, taps and keys reach the side panel object, which passes them on to
 * the shared AnalysisPanel. Drawing turns that panel's content into pixels and keeps the layout,
 * by which a later tap finds its line. Whether the panel is shown is kept as one word in a file in
 * the store's folder.
 */
#include "app/analysis_view.h"

#include "app/panel_image.h"

#include "game/captures.h"
#include "game/game_record.h"
#include "platform/store/store.h"
#include "platform/wm/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace app {

namespace {

constexpr const char* TableName = "quintarole.table";

struct Analysis {
    SolvedTable table;
    // Declared after the table, so it is destroyed before the table it was built from.
    std::unique_ptr<AnalysisPanel> panel;
};

Analysis& analysis() {
    static Analysis a;
    // A panel is made even when no table opens, and is given the error text, so a failed search is
    // not repeated on the next call.
    if (!a.panel) {
        const std::vector<std::string> places = tablePlaces();
        std::string error;
        a.table.openFirst(places, error);
        a.panel = std::make_unique<AnalysisPanel>(a.table, places, error);
    }
    return a;
}

constexpr const char* ShownFileName = "analysis-panel";

std::string shownFile() {
    const std::string store = platform::storeDirectory();
    return store.empty() ? store : store + "/" + ShownFileName;
}

class AnalysisSidePanel final : public platform::SidePanel {
  public:
    AnalysisSidePanel() {
        const std::string path = shownFile();
        std::string word;
        // A missing file, or any word but "shown", leaves the panel hidden.
        if (!path.empty() && std::ifstream(path) >> word) {
            shown_ = word == "shown";
        }
    }

    void screenChanged() override { followLiveGame(); }

    bool shown() const override { return shown_; }

    void setShown(bool shown) override {
        shown_ = shown;
        const std::string path = shownFile();
        if (path.empty()) {
            return;
        }
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        std::ofstream out(path, std::ios::trunc);
        out << (shown ? "shown" : "hidden") << "\n";
        // The flush brings out a failed open or write here, where it can be reported, once a run;
        // the panel has already changed for this run.
        if (!out.flush() && !warned_) {
            warned_ = true;
            std::fprintf(stderr, "quintarole: cannot keep the analysis panel's state in %s\n", path.c_str());
        }
    }

    void draw(std::uint32_t* pixels) override { layout_ = drawPanel(analysisPanel().content(), pixels); }

    void tap(int, int y) override {
        if (y < layout_.headingBottom) {
            analysisPanel().chooseLive();
            return;
        }
        for (const PanelLayout::Line& line : layout_.gameLines) {
            // Bands are half open: where two meet at 162, a tap at y = 162 takes the lower one.
            if (y >= line.top && y < line.bottom) {
                analysisPanel().choosePly(line.ply);
            }
        }
    }

    bool key(UINT virtualKey) override {
        if (virtualKey == VK_PRIOR || virtualKey == VK_NEXT) {
            analysisPanel().stepChoice(virtualKey == VK_PRIOR ? -1 : 1);
            return true;
        }
        return false;
    }

  private:
    bool shown_ = false;
    bool warned_ = false;
    PanelLayout layout_;
};

} // namespace

// The first call reads the state file, so the store's directory must be set before it, as main
// does.
platform::SidePanel& analysisSidePanel() {
    static AnalysisSidePanel panel;
    return panel;
}

std::vector<std::string> tablePlaces() {
    const char* named = std::getenv("QUINTAROLE_TABLE");
    if (named != nullptr && *named != '\0') {
        return {named};
    }
    std::vector<std::string> places;
    // Keeps the first of equal places: started from the checkout, the working folder and the
    // program's path can give the same text.
    auto add = [&](const std::filesystem::path& path) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
        const std::string text = error ? path.string() : absolute.string();
        if (std::find(places.begin(), places.end(), text) == places.end()) {
            places.push_back(text);
        }
    };
    add(std::filesystem::path("build") / TableName);
    // The program runs from build/PRESET/app/ in a checkout, beside which ./run solve writes.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Three steps up: /src/build/debug/app/quintarole gives /src/build.
        add(program.parent_path().parent_path().parent_path() / TableName);
    }
    const std::string store = platform::storeDirectory();
    if (!store.empty()) {
        add(std::filesystem::path(store) / TableName);
    }
    return places;
}

AnalysisPanel& analysisPanel() {
    return *analysis().panel;
}

void followLiveGame() {
    analysisPanel().follow(livePosition(), game.tournamentMode != 0 && game.status == InPlay);
}

} // namespace app
