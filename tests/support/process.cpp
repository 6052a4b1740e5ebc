/*
 * Runs programs for the tests and reads back what they leave behind. Everything starts through one
 * fork-and-exec helper, which differs only in how the child's descriptors are arranged. One path
 * feeds input and collects both output streams until the program ends or its time runs out;
 * another keeps a program in the background with its error output in a file; a third starts an X
 * server and learns its display number over a pipe. Owners kill or collect their processes and
 * delete their files on destruction. The rest reads whole files and decodes binary PPM images.
 */
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace apptest {

namespace {

using Clock = std::chrono::steady_clock;

// Overlays the changes on this process's own environment; an empty value removes the name instead
// of setting it empty. With A=1 and B=2 inherited, the changes {A: "", C: "3"} give B=2 and C=3.
std::vector<std::string> environmentWith(const Environment& changes) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            all[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            all.erase(name);
        } else {
            all[name] = value;
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : all) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// Forks and execs; in the child, `setup` arranges the descriptors first.
template <typename Setup>
pid_t spawn(const std::vector<std::string>& argv, const Environment& env, Setup setup) {
    // The strings are built before the fork and must outlive it, since args and envp hold only
    // pointers into them and into argv.
    const std::vector<std::string> environment = environmentWith(env);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, so that a kill reaches whatever it starts
        setup();
        execvpe(args[0], args.data(), envp.data());
        // Reached only when the exec failed. The message goes wherever setup pointed descriptor 2,
        // and _exit skips the exit handlers and buffered output copied from the parent.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

// Folds both endings into one number as shells do: exit code 3 gives 3, death by SIGKILL (9) gives
// 137.
int decode(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// The second kill covers a child that has not yet reached its setpgid call, when no group of that
// number exists.
void killGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

} // namespace

Result run(const std::vector<std::string>& argv, const Environment& env, const std::string& input,
           int timeoutMs) {
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    const pid_t pid = spawn(argv, env, [&] {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The originals must go once duplicated: a child still holding in[1] would never see the
        // end of its own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
    });
    // The parent drops the child's ends; while it held a write end, the reads below would never
    // report end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Result result;
    // Feed the input from a thread, so that a child writing much output never blocks on us.
    std::thread feeder([fd = in[1], &input] {
        // A child that exits without reading all its input then makes write fail, which ends the
        // loop, instead of a signal ending the test program.
        std::signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // Closing the pipe is what tells the child its input is complete.
        close(fd);
    });
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            // Output gathered so far stays in the result; the status is still collected below.
            killGroup(pid);
            break;
        }
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, because a pipe closed with nothing left to read may report only
            // that; the read then returns 0.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    // poll skips negative descriptors, so the other stream can go on alone.
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) {
            close(p.fd);
        }
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    // The feeder refers to the caller's input, so it must end before this returns; with the
    // reading end gone its write fails.
    feeder.join();
    result.status = decode(raw);
    return result;
}

Child::Child(const std::vector<std::string>& argv, const Environment& env) {
    char name[] = "/tmp/quintarole-child-XXXXXX";
    const int fd = mkstemp(name);
    // mkstemp has by now replaced the X's in place, so this is the real file name.
    errFile_ = name;
    pid_ = spawn(argv, env, [fd] {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(fd, 2);
    });
    close(fd);
}

Child::~Child() {
    if (running()) {
        killGroup(pid_);
        int raw = 0;
        waitpid(pid_, &raw, 0);
    }
    std::remove(errFile_.c_str());
}

// Also collects the child once it has ended and keeps its status, as waitpid yields it only once.
bool Child::running() {
    if (status_) {
        return false;
    }
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = decode(raw);
        return false;
    }
    return true;
}

// Asking running() first keeps the signal from a process number already collected and perhaps
// reused.
void Child::signal(int number) {
    if (running()) {
        kill(pid_, number);
    }
}

// Gives nothing when time runs out, but still records the killed child's status, so that later
// calls and the destructor see it as ended.
std::optional<int> Child::wait(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (Clock::now() >= deadline) {
            killGroup(pid_);
            int raw = 0;
            waitpid(pid_, &raw, 0);
            status_ = decode(raw);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

std::string Child::err() const {
    return readFile(errFile_);
}

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    // Xvfb picks a free display number itself and writes it to the descriptor we give it.
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                  "tcp", "-noreset"},
                 {}, [&] {
                     close(fds[0]);
                     const int null = ::open("/dev/null", O_RDWR);
                     dup2(null, 0);
                     dup2(null, 1);
                     dup2(null, 2);
                 });
    // With this copy closed, a server that dies early ends the wait through end of file.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 200) > 0) {
            char c[16];
            const ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) {
                break;
            }
            number.append(c, static_cast<std::size_t>(n));
        }
    }
    close(fds[0]);
    // The newline marks the number as complete, since it may arrive in pieces: "99\n" becomes
    // ":99". Without it no name is set.
    if (number.find('\n') != std::string::npos) {
        // Appended rather than ":" + a substring, which GCC 12 at -O3 takes for an overlapping copy.
        name_.assign(1, ':').append(number, 0, number.find('\n'));
    }
}

VirtualDisplay::~VirtualDisplay() {
    // A failed fork leaves -1, which kill would take as every process it may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int raw = 0;
        waitpid(pid_, &raw, 0);
    }
}

TempDir::TempDir() {
    char name[] = "/tmp/quintarole-test-XXXXXX";
    if (mkdtemp(name) != nullptr) {
        path_ = name;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<Image> readPpm(const std::string& path) {
    const std::string data = readFile(path);
    std::size_t at = 0;
    // The header: P6, then width, height and the largest sample value, with comments allowed.
    auto number = [&]() -> long {
        while (at < data.size()) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') {
                    ++at;
                }
            } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
                ++at;
            } else {
                break;
            }
        }
        // Stays -1 when no digit follows, which the header check rejects.
        long value = -1;
        while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) {
            value = (value < 0 ? 0 : value * 10) + (data[at] - '0');
            ++at;
        }
        return value;
    };
    if (data.size() < 2 || data.compare(0, 2, "P6") != 0) {
        return std::nullopt;
    }
    at = 2;
    const long width = number();
    const long height = number();
    const long maximum = number();
    if (width <= 0 || height <= 0 || maximum <= 0 || maximum > 65535) {
        return std::nullopt;
    }
    ++at; // the one white-space character before the samples
    const std::size_t bytes = maximum > 255 ? 2 : 1;
    // Two-byte samples double the need: a 2 x 2 image takes 12 bytes at maximum 255 and 24 at
    // 65535.
    if (data.size() - at < static_cast<std::size_t>(width * height) * 3 * bytes) {
        return std::nullopt;
    }
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<std::size_t>(width * height));
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    for (std::uint32_t& pixel : image.pixels) {
        std::uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
            long sample = *p++;
            if (bytes == 2) {
                sample = (sample << 8) | *p++;
            }
            // Scales to 0..255 with rounding: sample 50 of maximum 100 gives (12750 + 50) / 100 =
            // 128. The shifts leave 0x00RRGGBB.
            rgb = (rgb << 8) | static_cast<std::uint32_t>((sample * 255 + maximum / 2) / maximum);
        }
        pixel = rgb;
    }
    return image;
}

} // namespace apptest
