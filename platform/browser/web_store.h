// The store in the browser: the same SQLite file, in a folder the page keeps in IndexedDB.
#pragma once

namespace platform::web {

// Makes the folder and fills it from IndexedDB; said once on stderr when the browser keeps nothing.
void mountStore(const char* folder);
// Makes every write transaction of the store reach IndexedDB before the program goes on, so
// that a tab closed at any moment keeps every change. Call once, before the store is opened.
void writeStoreThrough();

} // namespace platform::web
