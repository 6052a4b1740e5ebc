// quintarole-engine: the computer opponent and the rules over a line protocol on stdin/stdout.
#include "engine/choose.h"
#include "engine/protocol.h"

#include <iostream>
#include <string>

int main() {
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
