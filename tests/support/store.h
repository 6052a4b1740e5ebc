// A store of its own for every test, in a temporary folder, never the player's.
#pragma once

#include "platform/store/registry.h"
#include "platform/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TemporaryStore {
  public:
    TemporaryStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quintarole-store-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        // Whatever a test forgets, no default place can lead to the player's own store.
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        unsetenv("QUINTAROLE_STORE");
        platform::setStoreDirectory(directory());
    }
    ~TemporaryStore() {
        platform::closeStore();
        std::error_code ignored;
        std::filesystem::permissions(directory(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TemporaryStore(const TemporaryStore&) = delete;
    TemporaryStore& operator=(const TemporaryStore&) = delete;

    std::string root() const { return root_; }
    std::string directory() const { return root_ + "/store"; }
    std::string file() const { return directory() + "/store.db"; }

    // Forgets the open connection, as a new run of the program would start.
    static void restart() { platform::closeStore(); }

  private:
    std::string root_;
};

inline std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs body in a child process (a second copy of the program) and gives its exit status, or
// 128 + the signal that ended it. The parent must not hold the store open across the fork.
// Starts body in a child process of its own. Called from the test's one thread only: a fork taken
// while another thread holds a lock (the allocator's, the store's) leaves the child stuck on it.
inline pid_t startChildProcess(const std::function<int()>& body) {
    platform::closeStore();
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    return child;
}

inline int waitForChildProcess(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int inChildProcess(const std::function<int()>& body) {
    return waitForChildProcess(startChildProcess(body));
}

// The first row a statement gives on a connection of its own, as a tool beside the game would, through
// SQLite's own file layer, whatever the test's default.
inline std::string sqlOnce(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string row;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, "unix") == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
        row = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return row;
}

// A copy killed in the middle of a big write to `file`, through SQLite's own file layer: pages of it
// already in the file (the Opponent setting among them), the journal that undoes them beside it.
inline int cutABigWriteShort(const std::string& file) {
    return inChildProcess([&file] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, "unix");
        sqlite3_exec(db,
                     "PRAGMA cache_size = 1; BEGIN IMMEDIATE;"
                     "UPDATE registry_value SET data = x'F2030000' WHERE name = 'Opponent';"
                     "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                     "FROM n WHERE i < 200) INSERT INTO filler SELECT randomblob(1000) FROM n;",
                     nullptr, nullptr, nullptr);
        _exit(0);
        return 0;
    });
}

// In a child: gives up root, so that file permissions bind as they do for a player.
inline void dropRootInChild() {
    if (geteuid() == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(99);
        }
    }
}

inline int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Another program's connection that holds a lock on the store until it lets go: the whole file, as
// `sqlite3 store.db` with BEGIN EXCLUSIVE does, or the write lock only (BEGIN IMMEDIATE, a write of
// its own under way), which lets reads through.
enum class Lock { Exclusive, Immediate };
class BusyHolder {
  public:
    explicit BusyHolder(const std::string& file, Lock kind = Lock::Exclusive) {
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        held_ = sqlite3_exec(db_, kind == Lock::Exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr,
                             nullptr, nullptr) == SQLITE_OK;
    }
    ~BusyHolder() { release(); }
    BusyHolder(const BusyHolder&) = delete;
    BusyHolder& operator=(const BusyHolder&) = delete;
    bool held() const { return held_; }
    void release() {
        if (db_ != nullptr) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// The "Opponent" setting, read and written as the game does, through a key opened for each.
inline LONG readSetting(DWORD& value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        DWORD size = 4;
        result = RegQueryValueExW(key, u"Opponent", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
    }
    return result;
}

inline LONG writeSetting(DWORD value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ardenvale\\Quintarole", 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExW(key, u"Opponent", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    return result;
}

// What SQLite asks of the file system, counted through a layer over the default one: every wait
// for a lock (SQLite's waits sleep through it) and every journal that a commit ends. Connections
// opened after the first call go through it.
struct FileSystemCounts {
    std::atomic<int> sleeps{0};
    std::atomic<int> journalsEnded{0};
};

inline FileSystemCounts& countFileSystemCalls() {
    static FileSystemCounts counts;
    static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs counting = [] {
        sqlite3_vfs vfs = *real;
        vfs.zName = "counting";
        vfs.xSleep = [](sqlite3_vfs*, int microseconds) {
            ++counts.sleeps;
            return real->xSleep(real, microseconds);
        };
        vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
            if (std::string_view(name).ends_with("-journal")) {
                ++counts.journalsEnded;
            }
            return real->xDelete(real, name, sync);
        };
        return vfs;
    }();
    sqlite3_vfs_register(&counting, 1);
    return counts;
}
