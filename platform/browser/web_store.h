// The store in the browser: the same SQLite file, in a folder the page keeps in IndexedDB.
#pragma once

namespace platform::web {

// Makes the folder and fills it from IndexedDB; said once on stderr when the browser keeps nothing.
void mountStore(const char* folder);
// Makes every write transaction of the store reach IndexedDB before the program goes on, so
// that a tab closed at any moment keeps every change. Call once, before the store is opened.
void writeStoreThrough();
// From here until releaseStoreCopies, the writes reach the folder only, and IndexedDB together with
// the release: the program's start (a new store and its first keys) then does not wait for it.
// Nothing the player did is among them, as the player acts on a frame that has been shown.
void holdStoreCopies();
// Copies what the writes held back changed to IndexedDB, waiting for it; later calls do nothing.
void releaseStoreCopies();

} // namespace platform::web
