// Copies of the program find each other: the main window of a running copy listens on a Unix
// socket in the user's own runtime folder, named from its class, and answers whether it has a
// given title and, when asked, comes forward. Both ends check that the other runs as the same
// user; every exchange has a short time limit, and the listener runs on a thread of its own.
#include "platform/system/crt.h"
#include "platform/wm/internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::wm {

namespace {

constexpr int ExchangeTimeoutMs = 1000;
constexpr std::size_t RequestLimit = 1024;
constexpr std::uintptr_t RemoteTag = std::uintptr_t{1} << 30;

struct Listener {
    int socket = -1;
    int wake[2] = {-1, -1};
    std::string path;
    HWND window = nullptr;
};

std::mutex& instanceMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::vector<std::shared_ptr<Listener>>& listeners() {
    static auto* all = new std::vector<std::shared_ptr<Listener>>();
    return *all;
}
std::vector<std::string>& remotes() { // socket path of each proxy handle
    static auto* all = new std::vector<std::string>();
    return *all;
}

void say(const std::string& what) {
    std::fprintf(stderr, "quintarole: %s\n", what.c_str());
}

// The per-user folder, made private on first use; a folder that is not ours alone is refused.
bool runtimeFolder(std::string& folder) {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (base != nullptr && base[0] == '/') {
        folder = std::string(base) + "/quintarole";
    } else {
        folder = "/tmp/quintarole-" + std::to_string(geteuid());
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        static bool told = false;
        if (!told) {
            told = true;
            say("refusing the runtime folder " + folder + ": it is not private to this user");
        }
        return false;
    }
    return true;
}

// Class names are compared without case; the socket's name keeps letters and digits only. A page
// has no other copies to find: it keeps to one tab itself.
bool socketPath(const std::u16string& className, std::string& path) {
#ifdef __EMSCRIPTEN__
    (void)className;
    (void)path;
    return false;
#endif
    std::string folder;
    if (!runtimeFolder(folder)) {
        return false;
    }
    std::string name;
    for (char16_t c : className) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            name += static_cast<char>(c);
        } else if (c >= u'A' && c <= u'Z') {
            name += static_cast<char>(c - u'A' + u'a');
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "_%04x", static_cast<unsigned>(c));
            name += hex;
        }
    }
    path = folder + "/" + name + ".sock";
    return path.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

bool waitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, ExchangeTimeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & events) != 0;
}

bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        if (!waitFor(fd, POLLOUT)) {
            return false;
        }
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool readLine(int fd, std::string& line) {
    line.clear();
    while (line.size() < RequestLimit) {
        if (!waitFor(fd, POLLIN)) {
            return false;
        }
        char c;
        const ssize_t n = recv(fd, &c, 1, 0);
        if (n <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    return false;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool fromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = hex[k];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) {
                return false;
            }
            value = value * 16 + digit;
        }
        bytes += static_cast<char>(value);
    }
    return true;
}

// One request of another copy: "FIND" (any title) or "FIND <hex title>", and "RAISE".
void answer(int fd, HWND window) {
    std::string request;
    if (!peerIsUs(fd) || !readLine(fd, request)) {
        return;
    }
    if (request == "RAISE") {
        {
            std::lock_guard lock(state().mutex);
            Window* w = find(window);
            if (w == nullptr) {
                return;
            }
            ThreadQueue& q = queueOf(w->thread);
            q.calls.push_back([window] { comeForward(window); });
            wakeThread(q);
        }
        sendAll(fd, "OK\n");
        return;
    }
    bool found = false;
    if (request == "FIND") {
        std::lock_guard lock(state().mutex);
        found = find(window) != nullptr;
    } else if (request.rfind("FIND ", 0) == 0) {
        std::string title;
        if (fromHex(request.substr(5), title)) {
            const std::u16string wanted = toUtf16(title);
            std::lock_guard lock(state().mutex);
            Window* w = find(window);
            found = w != nullptr && _wcsicmp(w->text.c_str(), wanted.c_str()) == 0;
        }
    }
    sendAll(fd, found ? "YES\n" : "NO\n");
}

void listen(std::shared_ptr<Listener> listener) {
    for (;;) {
        pollfd p[2] = {{listener->socket, POLLIN, 0}, {listener->wake[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (p[1].revents != 0) {
            break;
        }
        const int fd = accept4(listener->socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            answer(fd, listener->window);
            close(fd);
        }
    }
    close(listener->socket);
    close(listener->wake[0]);
}

// Connects to a copy's socket. A socket nobody listens on is left over from a copy that ended
// without closing: it is removed.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_un address = addressOf(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        struct stat info {};
        if (error == ECONNREFUSED && lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            unlink(path.c_str());
        }
        return -1;
    }
    if (!peerIsUs(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string ask(const std::string& path, const std::string& request) {
    const int fd = connectTo(path);
    if (fd < 0) {
        return {};
    }
    std::string reply;
    if (!sendAll(fd, request + "\n") || !readLine(fd, reply)) {
        reply.clear();
    }
    close(fd);
    return reply;
}

} // namespace

void publishMainWindow(HWND window, const std::u16string& className, const std::u16string&) {
    std::string path;
    if (!socketPath(className, path)) {
        return;
    }
    std::lock_guard lock(instanceMutex());
    for (const auto& l : listeners()) {
        if (l->path == path) {
            return; // one listener per class in a copy
        }
    }
    // A copy that already answers keeps its socket; one that does not left it stale.
    if (const int fd = connectTo(path); fd >= 0) {
        close(fd);
        return;
    }
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    listener->window = window;
    listener->socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener->socket < 0) {
        return;
    }
    const sockaddr_un address = addressOf(path);
    if (bind(listener->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener->socket, 4) != 0 || pipe2(listener->wake, O_CLOEXEC) != 0) {
        close(listener->socket);
        return;
    }
    try {
        std::thread(listen, listener).detach();
    } catch (const std::system_error&) {
        close(listener->socket);
        close(listener->wake[0]);
        close(listener->wake[1]);
        unlink(path.c_str());
        return;
    }
    listeners().push_back(listener);
}

void withdrawWindow(HWND window) {
    std::lock_guard lock(instanceMutex());
    std::erase_if(listeners(), [window](const std::shared_ptr<Listener>& l) {
        if (l->window != window) {
            return false;
        }
        unlink(l->path.c_str());
        close(l->wake[1]); // the listener sees its end hang up and stops
        return true;
    });
}

HWND findRemoteWindow(LPCWSTR className, LPCWSTR title) {
    std::string path;
    if (!socketPath(className, path)) {
        return nullptr;
    }
    {
        std::lock_guard lock(instanceMutex());
        for (const auto& l : listeners()) {
            if (l->path == path) {
                return nullptr; // that is this copy, and it has no such window
            }
        }
    }
    const std::string request = title == nullptr ? "FIND" : "FIND " + toHex(toUtf8(title));
    if (ask(path, request) != "YES") {
        return nullptr;
    }
    std::lock_guard lock(instanceMutex());
    remotes().push_back(path);
    return reinterpret_cast<HWND>(RemoteTag | ((remotes().size() - 1) << 2));
}

bool isRemoteHandle(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    if ((value & RemoteTag) == 0 || (value & 3) != 0) {
        return false;
    }
    std::lock_guard lock(instanceMutex());
    return ((value & ~RemoteTag) >> 2) < remotes().size();
}

BOOL raiseRemote(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    std::string path;
    {
        std::lock_guard lock(instanceMutex());
        const std::size_t index = (value & ~RemoteTag) >> 2;
        if (index >= remotes().size()) {
            return FALSE;
        }
        path = remotes()[index];
    }
    if (ask(path, "RAISE") != "OK") {
        return FALSE;
    }
    say("the game is already running; its window was brought forward");
    return TRUE;
}

} // namespace platform::wm
