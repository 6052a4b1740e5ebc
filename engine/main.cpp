// quintarole-engine: the computer opponent and the rules over a line protocol on stdin/stdout.
#include "engine/choose.h"
#include "engine/perfect.h"
#include "engine/protocol.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // quintarole-engine [--table FILE] [solve [--verify] [--threads N] [--stones N] FILE]
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--table" && i + 1 < argc) {
            setTablePath(argv[++i]);
        } else if (argument == "solve") {
            return runSolveCommand(std::vector<std::string>(argv + i + 1, argv + argc));
        } else {
            std::fprintf(stderr,
                         "usage: quintarole-engine [--table FILE] [solve [--verify] [--threads N] [--stones N] FILE]\n");
            return 2;
        }
    }
    std::ios::sync_with_stdio(false);
    prepareEngine();
    bool allAnswered = true;
    std::string line;
    std::string answer;
    bool tooLong = false;
    while (readLine(std::cin, line, tooLong)) {
        if (tooLong) {
            answer = "error: line longer than " + std::to_string(MaxLineBytes) + " bytes";
            allAnswered = false;
        } else {
            allAnswered = answerLine(line, answer) && allAnswered;
        }
        std::cout << answer << std::endl;
    }
    return allAnswered ? 0 : 1;
}
