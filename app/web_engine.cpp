// The engine for a web page: the same protocol as quintarole-engine, a line at a time.
#include "engine/choose.h"
#include "engine/protocol.h"

#include <emscripten/emscripten.h>

#include <string>

// Answers one protocol line; the answer lives until the next call. Starts with "error: " when
// the line was malformed or illegal.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quintarole_engine_answer(const char* line) {
    static bool prepared = false;
    if (!prepared) {
        prepareEngine();
        prepared = true;
    }
    static std::string answer;
    answerLine(line, answer);
    return answer.c_str();
}
