#include "app/web_analysis.h"

#include "explorer/fetched_table.h"
#include "explorer/panel.h"
#include "game/captures.h"
#include "game/game_record.h"
#include "platform/browser/web_presenter.h"

#include <emscripten/em_asm.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace app {

namespace {

constexpr const char* TableName = "quintarole.table";

// What the page hands over, through a ring it writes and the program's thread reads: the page
// never waits.
struct Message {
    enum Kind : int { Shown, Choose, Step, Size, Range, RangeLost, Failed };
    Kind kind;
    int number;        // Shown: 0 or 1; Choose: the ply, -1 the live position; Step: plies
    double offset;     // Size: the table's bytes; Range, RangeLost: where the range starts
    void* data;        // Range: its bytes; Failed: the reason, as UTF-8 (both malloc'd, ours to free)
    std::uint32_t size; // Range: its length
};
constexpr std::uint32_t RingSize = 1024;
std::array<Message, RingSize> ring;
std::atomic<std::uint32_t> ringHead{0};
std::atomic<std::uint32_t> ringTail{0};

bool post(const Message& message) {
    const std::uint32_t tail = ringTail.load(std::memory_order_relaxed);
    if (tail - ringHead.load(std::memory_order_acquire) >= RingSize) {
        return false;
    }
    ring[tail % RingSize] = message;
    ringTail.store(tail + 1, std::memory_order_release);
    platform::web::nudge();
    return true;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& item : items) {
        out += (out.size() > 1 ? "," : "") + quoted(item);
    }
    return out + "]";
}

// A move's line ("9-5    wins in 3") as the move and its words apart.
std::string moveList(const std::vector<std::string>& moves) {
    std::string out = "[";
    for (const std::string& line : moves) {
        const std::size_t gap = line.find(' ');
        const std::size_t words = line.find_first_not_of(' ', gap);
        out += (out.size() > 1 ? "," : "") + std::string("[") + quoted(line.substr(0, gap)) + "," +
               quoted(words == std::string::npos ? "" : line.substr(words)) + "]";
    }
    return out + "]";
}

std::string contentJson(const PanelContent& c) {
    return "{\"busy\":false,\"heading\":" + quoted(c.heading) + ",\"value\":" + list(c.value) +
           ",\"moves\":" + moveList(c.moves) + ",\"game\":" + list(c.game) +
           ",\"chosen\":" + std::to_string(c.chosenGameLine) + ",\"summary\":" + quoted(c.summary) +
           ",\"hasValues\":" + (c.hasValues ? "true" : "false") + "}";
}

std::string positionKey(const Position& p) {
    return std::string(reinterpret_cast<const char*>(p.states), sizeof p.states) + static_cast<char>(p.sideToMove);
}

Position emptyBoard() {
    Position p{};
    std::fill(std::begin(p.states), std::end(p.states), Empty);
    return p;
}

class WebAnalysis {
  public:
    WebAnalysis() { makePanel({}); }

    void poll() {
        drain();
        const Position live = livePosition();
        const bool tournament = game.tournamentMode != 0 && game.status == InPlay;
        if (positionKey(live) != lastLive_ || tournament != tournament_) {
            lastLive_ = positionKey(live);
            tournament_ = tournament;
            panel_->follow(live, tournament);
            line_.follow(live);
            dirty_ = true;
        }
        if (!shown_ || !dirty_) {
            return;
        }
        dirty_ = false;
        if (!opened_ && !failed_ && !open()) {
            return; // the ranges it lacks are asked for
        }
        if (opened_ && !tournament_ && !fetchFor()) {
            return;
        }
        send(contentJson(panel_->content()));
    }

  private:
    void makePanel(const std::string& error) {
        panel_ = std::make_unique<AnalysisPanel>(table_, std::vector<std::string>{}, error);
        panel_->setNoTableWords({"No table of the solved game on this page's host: it serves the file",
                                 std::string(TableName) + " beside the page and answers range requests",
                                 "(./run web makes one and serves it)."});
        lastLive_.clear(); // the new panel follows the live game from here
    }

    void drain() {
        for (;;) {
            const std::uint32_t head = ringHead.load(std::memory_order_relaxed);
            if (head == ringTail.load(std::memory_order_acquire)) {
                return;
            }
            const Message m = ring[head % RingSize];
            ringHead.store(head + 1, std::memory_order_release);
            handle(m);
        }
    }

    void handle(const Message& m) {
        dirty_ = true;
        switch (m.kind) {
        case Message::Shown:
            shown_ = m.number != 0;
            lastSent_.clear(); // the page shows it afresh
            break;
        case Message::Choose:
            m.number < 0 ? panel_->chooseLive() : panel_->choosePly(m.number);
            break;
        case Message::Step:
            panel_->stepChoice(m.number);
            break;
        case Message::Size:
            source_.setSize(static_cast<std::uint64_t>(m.offset));
            break;
        case Message::Range: {
            const auto* bytes = static_cast<const std::uint8_t*>(m.data);
            source_.add(static_cast<std::uint64_t>(m.offset), std::vector<std::uint8_t>(bytes, bytes + m.size));
            std::free(m.data);
            asked_.erase(static_cast<std::uint64_t>(m.offset));
            break;
        }
        case Message::RangeLost:
            asked_.erase(static_cast<std::uint64_t>(m.offset));
            unreachable_ = true;
            break;
        case Message::Failed:
            failed_ = true;
            makePanel(static_cast<const char*>(m.data));
            std::free(m.data);
            break;
        }
    }

    // False while ranges it lacks are fetched.
    bool open() {
        std::string error;
        if (table_.open(readThrough(source_), TableName, error)) {
            opened_ = true;
            return true;
        }
        const std::vector<TableFile::Extent> missing = source_.takeMissing();
        if (missing.empty()) {
            failed_ = true;
            makePanel(error);
            return true;
        }
        ask(missing);
        return false;
    }

    // Asks the page for the blocks the panel's positions read and lacks; true when all are here.
    bool fetchFor() {
        const TableFile& file = *table_.file();
        std::vector<TableFile::Extent> wanted;
        bool complete = true;
        for (const Position& p : line_.positions()) {
            const std::string key = positionKey(p);
            if (held_.count(key) != 0) {
                continue;
            }
            const std::vector<std::size_t> blocks = blocksToFetch(file, source_, p);
            if (blocks.empty()) {
                held_.insert(key);
                continue;
            }
            complete = false;
            for (const std::size_t block : blocks) {
                wanted.push_back(file.extentOf(block));
            }
        }
        if (!complete) {
            ask(wanted);
        }
        return complete;
    }

    void ask(const std::vector<TableFile::Extent>& extents) {
        std::string json = "[";
        for (const TableFile::Extent& e : extents) {
            if (asked_.insert(e.offset).second) {
                json += (json.size() > 1 ? "," : "") + std::string("[") + std::to_string(e.offset) + "," +
                        std::to_string(e.bytes) + "]";
            }
        }
        json += "]";
        send(std::string("{\"busy\":true,\"unreachable\":") + (unreachable_ ? "true" : "false") + "}");
        unreachable_ = false;
        if (json.size() > 2) {
            MAIN_THREAD_EM_ASM({ Module.quintarole.tableNeeds(JSON.parse(UTF8ToString($0))); }, json.c_str());
        }
    }

    void send(const std::string& json) {
        if (json == lastSent_) {
            return;
        }
        lastSent_ = json;
        // The page's thread reads the words before the call returns.
        MAIN_THREAD_EM_ASM({ Module.quintarole.analysis(JSON.parse(UTF8ToString($0))); }, json.c_str());
    }

    RangeSource source_;
    SolvedTable table_;
    std::unique_ptr<AnalysisPanel> panel_;
    GameLine line_{emptyBoard()};
    std::set<std::string> held_;         // positions whose blocks are all here
    std::set<std::uint64_t> asked_;      // ranges asked of the page and not yet here
    bool opened_ = false;
    bool failed_ = false;
    bool shown_ = false;
    bool tournament_ = false;
    bool dirty_ = true;
    bool unreachable_ = false;
    std::string lastLive_;
    std::string lastSent_;
};

} // namespace

void pollWebAnalysis() {
    static WebAnalysis analysis;
    analysis.poll();
}

} // namespace app

// What the page calls, on its own thread. Each returns 0 when the ring was full and the message
// dropped (the page asks again later).
extern "C" {

EMSCRIPTEN_KEEPALIVE int quintarole_web_panel(int kind, int number) {
    using app::Message;
    const Message::Kind k = kind == 0 ? Message::Shown : kind == 1 ? Message::Choose : Message::Step;
    return app::post({k, number, 0, nullptr, 0}) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int quintarole_web_table_size(double bytes) {
    return app::post({app::Message::Size, 0, bytes, nullptr, 0}) ? 1 : 0;
}

// `data` is the page's malloc'd copy of the range, the program's from here (or freed when dropped).
EMSCRIPTEN_KEEPALIVE int quintarole_web_table_range(double offset, void* data, int size) {
    if (!app::post({app::Message::Range, 0, offset, data, static_cast<std::uint32_t>(size)})) {
        std::free(data);
        return 0;
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE int quintarole_web_table_lost(double offset) {
    return app::post({app::Message::RangeLost, 0, offset, nullptr, 0}) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int quintarole_web_table_failed(char* reason) {
    if (!app::post({app::Message::Failed, 0, 0, reason, 0})) {
        std::free(reason);
        return 0;
    }
    return 1;
}

} // extern "C"
