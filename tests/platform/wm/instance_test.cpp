// A second copy of the program finds the running one and brings it forward, across processes.
#include "platform/headless/headless_presenter.h"
#include "support/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wmtest;

namespace {

// mkdtemp fills in the X characters of name in place, so name holds the finished path. The
// variable is set for the whole process, and a child forked afterwards inherits it, so both copies
// look in the same folder.
std::string privateRuntimeFolder() {
    char name[] = "/tmp/wm-instance-XXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    setenv("XDG_RUNTIME_DIR", name, 1);
    return name;
}

// Returns false on a timeout, an error or the end of the pipe, so a silent child cannot block the
// test for good.
bool readByte(int fd, char& c, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && read(fd, &c, 1) == 1;
}

// The result of RegisterClassW is not checked, so a repeated registration in the same process does
// not stop the window from being created.
HWND createMain() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QUINTAROLE";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"QUINTAROLE", u"Quintarole", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

TEST(Instance, ASecondCopyFindsTheRunningOneAndBringsItForward) {
    const std::string folder = privateRuntimeFolder();
    int ready[2];
    int result[2];
    // Both pipes are made before the fork so that parent and child share them.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The copy that runs first, behind another window of its own.
        platform::headless::HeadlessPresenter screen;
        platform::setPresenter(&screen);
        HWND main = createMain();
        registerTestClass();
        makeWindow(WS_VISIBLE, nullptr, 0, 26, 240, 294, 0, u"In front");
        // Bringing main forward proves something just when it was not in front already. Otherwise
        // x is sent and the parent stops at its check.
        const bool behind = GetForegroundWindow() != main;
        char c = behind ? 'r' : 'x';
        [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
        // Succeeds when the presenter was raised exactly once and main is in the foreground. It
        // gives up after 10 seconds, less than the 15 the parent waits, so the answer n can still
        // arrive.
        const bool raised = platform::pumpMessages(
            [&] { return screen.raiseCount() == 1 && GetForegroundWindow() == main; }, 10000);
        c = raised ? 'y' : 'n';
        n = write(result[1], &c, 1);
        // Ends the child at once without running destructors or the remaining tests, and leaves
        // its window undestroyed for the stale check at the end.
        _exit(0);
    }
    char c = 0;
    ASSERT_TRUE(readByte(ready[0], c, 10000));
    ASSERT_EQ(c, 'r');
    struct stat info {};
    ASSERT_EQ(stat((folder + "/quintarole").c_str(), &info), 0);
    // The mask keeps the permission bits: the folder must be open to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // This process is the second copy: it has no such window itself.
    HWND found = FindWindowW(u"QUINTAROLE", u"Quintarole");
    ASSERT_NE(found, nullptr);
    // The two low bits of the handle must be clear, since the call below sets the lowest one and
    // still has to reach the window.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(found) & 3, 0u);
    EXPECT_EQ(FindWindowW(u"QUINTAROLE", u"Some other title"), nullptr);
    EXPECT_EQ(FindWindowW(u"NOTRUNNING", u"Quintarole"), nullptr);
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(found) | 1)));
    ASSERT_TRUE(readByte(result[0], c, 15000));
    EXPECT_EQ(c, 'y');
    int status = 0;
    // Waits until the child is really gone, so the last lookup cannot find it still running.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // The copy has ended without closing its window: what it leaves is stale and not found.
    EXPECT_EQ(FindWindowW(u"QUINTAROLE", u"Quintarole"), nullptr);
    std::filesystem::remove_all(folder);
}

TEST(Instance, AStaleSocketIsRemovedAndNotFound) {
    const std::string folder = privateRuntimeFolder() + "/quintarole";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/quintarole.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd); // bound, never listened on: what a crashed copy leaves
    EXPECT_EQ(FindWindowW(u"QUINTAROLE", u"Quintarole"), nullptr);
    // The failed lookup must also have deleted the socket file.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // A new copy then takes the name.
    HWND main = createMain();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // Within the owning process the lookup gives back the window's own handle.
    EXPECT_EQ(FindWindowW(u"QUINTAROLE", u"Quintarole"), main);
    DestroyWindow(main);
    // Destroying the window removes the socket, so a normal exit leaves nothing stale.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // The parent path is the temporary folder, because folder itself is the quintarole folder
    // inside it.
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

TEST(Instance, AFolderOthersCanEnterIsNotUsed) {
    const std::string folder = privateRuntimeFolder() + "/quintarole";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Set with chmod because the umask can take bits away from the mode given to mkdir. With 0755
    // others can enter the folder, so no socket may appear in it.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    HWND main = createMain();
    ASSERT_NE(main, nullptr); // the program runs on, only without being found
    EXPECT_NE(access((folder + "/quintarole.sock").c_str(), F_OK), 0);
    EXPECT_EQ(FindWindowW(u"OTHERCLASS", u"Quintarole"), nullptr);
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
