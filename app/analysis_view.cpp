#include "app/analysis_view.h"

#include "game/captures.h"
#include "game/game_record.h"
#include "platform/store/store.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace app {

namespace {

constexpr const char* TableName = "quintarole.table";

struct Analysis {
    SolvedTable table;
    std::unique_ptr<AnalysisPanel> panel;
};

Analysis& analysis() {
    static Analysis a;
    if (!a.panel) {
        const std::vector<std::string> places = tablePlaces();
        std::string error;
        a.table.openFirst(places, error);
        a.panel = std::make_unique<AnalysisPanel>(a.table, places, error);
    }
    return a;
}

} // namespace

std::vector<std::string> tablePlaces() {
    const char* named = std::getenv("QUINTAROLE_TABLE");
    if (named != nullptr && *named != '\0') {
        return {named};
    }
    std::vector<std::string> places;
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
