// Running the real programs from the tests: the game binary, Xvfb, xdotool and the screenshot tool.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace apptest {

// The environment of a child: the test's own, with these names set (an empty value unsets).
using Environment = std::map<std::string, std::string>;

struct Result {
    int status = -1; // exit status, or 128 + signal
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after timeoutMs), feeding `input` on its standard input.
Result run(const std::vector<std::string>& argv, const Environment& env = {}, const std::string& input = "",
           int timeoutMs = 60000);

// A program left running while the test works with it.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const Environment& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running();
    void signal(int number);
    // Waits for the end; nullopt when it is still running after timeoutMs (it is then killed).
    std::optional<int> wait(int timeoutMs);
    std::string err() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string errFile_;
};

// A private X server for one test, on a display number of its own.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; } // ":N"

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// A temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// An RGB image read from a binary PPM (8 or 16 bits a sample), as 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
std::optional<Image> readPpm(const std::string& path);

std::string readFile(const std::string& path);

} // namespace apptest
