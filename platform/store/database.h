// The property databases of our handheld: named databases of records, each record a list of typed
// properties kept in the order written, found through the database's sort orders. They live in
// the object store (store.h), next to the registry.
#pragma once

#include "platform/system/types.h"

using LPWORD = WORD*;
using CEOID = DWORD;
using PCEOID = CEOID*;
using CEPROPID = DWORD;
using PCEPROPID = CEPROPID*;

// Property types: the low 16 bits of a property identifier.
constexpr WORD CEVT_I2 = 2;
constexpr WORD CEVT_I4 = 3;
constexpr WORD CEVT_R8 = 5;
constexpr WORD CEVT_BOOL = 11;
constexpr WORD CEVT_UI2 = 18;
constexpr WORD CEVT_UI4 = 19;
constexpr WORD CEVT_LPWSTR = 31;
constexpr WORD CEVT_FILETIME = 64;
constexpr WORD CEVT_BLOB = 65;

constexpr CEPROPID PROPID_FROM(WORD number, WORD type) {
    return (static_cast<CEPROPID>(number) << 16) | type;
}
constexpr WORD TypeFromPropID(CEPROPID propid) {
    return static_cast<WORD>(propid & 0xFFFF);
}

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct CEBLOB {
    DWORD dwCount;
    LPBYTE lpb;
};

// The value of a property: 8 bytes, so that a property takes 16 bytes and a record's layout is the
// handheld's. A blob is reached through a pointer to its descriptor, as a descriptor with its own
// pointer would not fit in 8 bytes on a 64-bit desktop.
union CEVALUNION {
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    FILETIME filetime;
    LPWSTR lpwstr;
    CEBLOB* blob;
    BOOL boolVal;
    double dblVal;
};

struct CEPROPVAL {
    CEPROPID propid;
    WORD wLenData;
    WORD wFlags;
    CEVALUNION val;
};
static_assert(sizeof(CEPROPVAL) == 16, "a property value takes 16 bytes, as the record layouts require");

// wFlags of a property: read back as not found; deleted when written.
constexpr WORD CEDB_PROPNOTFOUND = 0x0100;
constexpr WORD CEDB_PROPDELETE = 0x0200;

struct SORTORDERSPEC {
    CEPROPID propid;
    DWORD dwFlags;
};
constexpr DWORD CEDB_SORT_DESCENDING = 0x00000001;
constexpr DWORD CEDB_SORT_CASEINSENSITIVE = 0x00000002;
constexpr DWORD CEDB_SORT_UNKNOWNFIRST = 0x00000004;

constexpr std::size_t CEDB_MAXDBASENAMELEN = 32; // with the terminator
constexpr WORD CEDB_MAXSORTORDER = 4;

constexpr DWORD CEDB_SEEK_CEOID = 0x00000001;
constexpr DWORD CEDB_SEEK_BEGINNING = 0x00000002;
constexpr DWORD CEDB_SEEK_VALUEFIRSTEQUAL = 0x00000020;

// Creates a database; 0 with ERROR_ALREADY_EXISTS when one of that name (in any case) exists.
CEOID CeCreateDatabase(LPWSTR name, DWORD type, WORD numSortOrders, SORTORDERSPEC* sortOrders);
// Opens by identifier, or by name when *oid is 0 (the identifier is then filled in); sortPropid
// chooses the sort order (0: the first). No notifications are sent: notifyWindow is not used.
// INVALID_HANDLE_VALUE on failure, with the reason in GetLastError. CloseHandle closes the handle.
HANDLE CeOpenDatabase(PCEOID oid, LPWSTR name, CEPROPID sortPropid, DWORD flags, HWND notifyWindow);
// CEDB_SEEK_VALUEFIRSTEQUAL: value is a CEPROPVAL* of the sort property; finds the first record,
// in the handle's sort order, whose sort property equals it (without regard to case when the sort
// order says so, for all of Unicode). CEDB_SEEK_CEOID: value is a record identifier.
// CEDB_SEEK_BEGINNING: value is the number of records to pass over. Returns the record's
// identifier, 0 when there is none; index gets its place in the sort order.
CEOID CeSeekDatabase(HANDLE database, DWORD seekType, DWORD_PTR value, LPDWORD index);
// Reads the current record into *buffer, which holds *size bytes: the property values, in the
// order written (or in the order of propids, when given), then the texts and blobs they point to.
// A record that does not fit gives 0 with ERROR_INSUFFICIENT_BUFFER and *size set to the size it
// needs, and the buffer is not touched. Only flags 0 (no reallocation) is supported.
CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, LPWORD count, CEPROPID* propids, LPBYTE* buffer,
                          LPDWORD size, HANDLE heap);
// Writes the properties to record oid, or to a new record when oid is 0: a property already in the
// record is replaced in its place, a new one goes at the end. Returns the record's identifier,
// 0 on failure (nothing is then written).
CEOID CeWriteRecordProps(HANDLE database, CEOID oid, WORD count, CEPROPVAL* props);

namespace platform {
// CloseHandle's part for database handles: closes one and returns true, or returns false when the
// handle is not a database's.
bool closeDatabaseHandle(HANDLE handle);
} // namespace platform
