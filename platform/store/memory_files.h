// A file layer for a store that one program alone uses (the browser's, where each call into the
// file system is a round trip to the page's thread): every file SQLite opens is kept in memory,
// and the main database goes back to its file in the folder once, at the end of each write
// transaction that changed it.
#pragma once

#include <functional>

struct sqlite3_vfs;

namespace platform::store {

// Runs after a write transaction put the main database `path` back in its file.
using WrittenBack = std::function<void(const char* path)>;

// The layer over SQLite's default one, registered once (not as the default) and named
// "quintarole-memory"; later calls give the same layer and keep the first callback.
// Journals never reach the folder: the file there only ever holds a committed store. A journal
// found beside a database when it is opened is taken into memory with it, so that a write cut
// short before is still rolled back. Locks hold between the connections of this program only.
sqlite3_vfs* memoryFiles(WrittenBack written);

} // namespace platform::store
