#include "records/scoreboard.h"

#include "game/game_record.h"
#include "platform/store/registry.h"
#include "platform/store/store.h"
#include "platform/system/thread.h"
#include "platform/wm/window.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

WCHAR ownerName[OwnerNameLength] = {};
HANDLE scoreDbHandle = INVALID_HANDLE_VALUE;

namespace {

constexpr DWORD OwnerInformationBytes = 768;

bool isPadding(WCHAR c) {
    return c == 0 || c == u' ';
}
bool isHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

CEPROPVAL counterHeader(int position, USHORT value) {
    CEPROPVAL prop = {};
    prop.propid = PROPID_FROM(static_cast<WORD>(position), CEVT_UI2);
    prop.val.uiVal = value;
    return prop;
}

CEPROPVAL nameProperty(LPCWSTR name) {
    CEPROPVAL prop = {};
    prop.propid = OwnerNamePropId;
    prop.val.lpwstr = const_cast<LPWSTR>(name);
    return prop;
}

// Only a buffer that holds a whole score record may be written over the owner's record.
bool holdsScoreRecord(const ScoreRecordBuffer& record) {
    for (int i = 0; i < ScoreCounters; ++i) {
        if (record.props[i].propid != PROPID_FROM(static_cast<WORD>(i), CEVT_UI2)) {
            return false;
        }
    }
    return record.props[ScoreCounters].propid == OwnerNamePropId &&
           record.props[ScoreCounters].val.lpwstr != nullptr;
}

// A record whose name does not fit behind the counters in 315 bytes is read with room to spare;
// its counters are kept and its name is the one asked for, which it matches without regard to case.
bool readWithRoom(HANDLE database, LPCWSTR name, ScoreRecordBuffer* record, DWORD needed) {
    std::vector<CEPROPVAL> room((needed + sizeof(CEPROPVAL) - 1) / sizeof(CEPROPVAL));
    auto* bytes = reinterpret_cast<LPBYTE>(room.data());
    DWORD size = static_cast<DWORD>(room.size() * sizeof(CEPROPVAL));
    WORD count = ScoreProperties;
    if (room.size() < ScoreProperties ||
        CeReadRecordPropsEx(database, 0, &count, nullptr, &bytes, &size, nullptr) == 0 ||
        count != ScoreProperties) {
        return false;
    }
    ScoreRecordBuffer copy = {};
    for (int i = 0; i < ScoreCounters; ++i) {
        copy.props[i] = room[static_cast<std::size_t>(i)];
    }
    copy.props[ScoreCounters] = room[ScoreCounters];
    if (!holdsScoreRecord(copy)) {
        return false;
    }
    for (int i = 0; i < ScoreCounters; ++i) {
        record->props[i] = copy.props[i];
    }
    record->props[ScoreCounters] = nameProperty(name);
    return true;
}

bool readScores(HANDLE database, LPCWSTR name, ScoreRecordBuffer* record) {
    if (seekOwnerRecord(database, name) == 0) {
        return false;
    }
    WORD count = ScoreProperties;
    DWORD size = ScoreRecordBytes;
    auto* buffer = reinterpret_cast<LPBYTE>(record);
    if (CeReadRecordPropsEx(database, 0, &count, nullptr, &buffer, &size, nullptr) == 0) {
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER && readWithRoom(database, name, record, size);
    }
    return count == ScoreProperties && holdsScoreRecord(*record);
}

// The owner's record, 0 when there is none; false when the database could not tell.
bool findOwnerRecord(HANDLE database, LPCWSTR name, CEOID& identifier) {
    identifier = seekOwnerRecord(database, name);
    return identifier != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool writeScores(HANDLE database, LPCWSTR name, ScoreRecordBuffer* record, std::int32_t row) {
    CEOID identifier = 0;
    if (!findOwnerRecord(database, name, identifier)) {
        return false;
    }
    if (identifier == 0) {
        for (int i = 0; i < ScoreCounters; ++i) {
            record->props[i] = counterHeader(i, 0);
        }
        record->props[ScoreCounters] = nameProperty(name);
        return CeWriteRecordProps(database, 0, ScoreProperties, record->props) != 0;
    }
    if (row == CreateOnly || !holdsScoreRecord(*record)) {
        return row == CreateOnly;
    }
    return CeWriteRecordProps(database, identifier, ScoreProperties, record->props) != 0;
}

bool resetScoreRow(HANDLE database, LPCWSTR name, ScoreRecordBuffer* record, std::int32_t row) {
    for (int i = 0; i < ScoreCounters; ++i) {
        record->props[i].propid = PROPID_FROM(static_cast<WORD>(i), CEVT_UI2);
        record->props[i].wLenData = 0;
        record->props[i].wFlags = 0;
    }
    if (row < 0 || row >= ScoreRows) {
        MessageBoxW(nullptr, u"Please make your selection first.", u"Reset Error!", MB_OK);
        return false;
    }
    // The other rows are written back as the record stands now: a buffer whose last read failed
    // holds nothing that may go over the record.
    CEOID identifier = 0;
    if (!findOwnerRecord(database, name, identifier) ||
        (identifier != 0 && !readScores(database, name, record))) {
        return false;
    }
    for (int i = 3 * row; i < 3 * row + 3; ++i) {
        record->props[i].val = {};
    }
    record->props[ScoreCounters] = nameProperty(name);
    return writeScores(database, name, record, row);
}

HANDLE openScores(LPCWSTR name) {
    SORTORDERSPEC sort = {OwnerNamePropId, CEDB_SORT_CASEINSENSITIVE};
    CEOID identifier = CeCreateDatabase(const_cast<LPWSTR>(name), 0, 1, &sort);
    return CeOpenDatabase(&identifier, const_cast<LPWSTR>(name), OwnerNamePropId, 0, nullptr);
}

} // namespace

bool readOwnerName(WCHAR* destination) {
    WCHAR buffer[OwnerInformationBytes / sizeof(WCHAR)] = {};
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"\\ControlPanel\\Owner", 0, nullptr, 0, 0, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD size = OwnerInformationBytes;
    const bool read = disposition != REG_CREATED_NEW_KEY &&
                      RegQueryValueExW(key, u"Owner", nullptr, &type, reinterpret_cast<LPBYTE>(buffer),
                                       &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!read) {
        return false;
    }
    trimOwnerName(destination, buffer);
    return true;
}

void trimOwnerName(WCHAR* destination, const WCHAR* source) {
    int last = static_cast<int>(OwnerNameLength) - 1;
    if (!isPadding(source[last])) {
        // No room for the terminator: the 36th character goes, and never half of a pair with it.
        --last;
        if (isHighSurrogate(source[last])) {
            --last;
        }
    }
    while (last >= 0 && isPadding(source[last])) {
        --last;
    }
    for (int i = 0; i <= last; ++i) {
        destination[i] = source[i];
    }
    destination[last + 1] = 0;
}

CEOID seekOwnerRecord(HANDLE database, LPCWSTR name) {
    CEPROPVAL value = nameProperty(name);
    DWORD index = 0;
    return CeSeekDatabase(database, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&value), &index);
}

bool scoreDatabase(ScoreDbMode mode, LPCWSTR name, ScoreRecordBuffer* record, std::int32_t row) {
    switch (mode) {
    case OpenScores:
        scoreDbHandle = openScores(name);
        return scoreDbHandle != INVALID_HANDLE_VALUE;
    case CloseScores:
        CloseHandle(scoreDbHandle);
        scoreDbHandle = INVALID_HANDLE_VALUE;
        return true;
    case ReadScores:
        return readScores(scoreDbHandle, name, record);
    case WriteScores:
        return writeScores(scoreDbHandle, name, record, row);
    case ResetScoreRow:
        return resetScoreRow(scoreDbHandle, name, record, row);
    }
    return false;
}

namespace {

// With a handle of its own, as it also runs on the thread that saves what was kept.
void makeSureOfOwnerRecord(LPCWSTR name) {
    ScoreRecordBuffer record = {};
    HANDLE database = openScores(ScoreDatabaseName);
    writeScores(database, name, &record, CreateOnly);
    CloseHandle(database);
}

// The owner's name as read once a store that was busy at start-up was free: written by the write
// that read it (on whichever thread saved what was kept), taken into ownerName on the window thread.
std::mutex lateOwnerMutex;
std::u16string lateOwner;
bool lateOwnerRead = false;
unsigned lateOwnerGeneration = 0;
// Window thread: the start-up could not read the owner's name, and it has not been taken in yet.
bool ownerUnread = false;
unsigned ownerUnreadGeneration = 0;

// This run's results that the store has not taken yet, in the order kept.
struct KeptResult {
    unsigned id;
    std::int32_t position;
    unsigned generation;
};
std::mutex keptResultsMutex;
std::vector<KeptResult> keptResults;
unsigned nextKeptResult = 0;

bool ownerStillUnread() {
    return ownerUnread && ownerUnreadGeneration == platform::storeGeneration();
}

} // namespace

void ensureScoreRecord() {
    makeSureOfOwnerRecord(ownerName);
    if (platform::storeIsBusy() && std::u16string_view(ownerName) == u"Dr. Quintarole") {
        // Another program kept the store busy at start-up, so that the stand-in may be there for
        // want of reading the owner's name: once the store is free the name is read and the record
        // made sure of, before anything kept after this is counted for the owner.
        ownerUnread = true;
        ownerUnreadGeneration = platform::storeGeneration();
        std::u16string standIn(ownerName);
        platform::store::keepWrite("", [standIn](sqlite3*) {
            WCHAR name[OwnerNameLength] = {};
            std::u16string owner = readOwnerName(name) ? std::u16string(name) : standIn;
            makeSureOfOwnerRecord(owner.c_str());
            std::lock_guard lock(lateOwnerMutex);
            lateOwner = owner;
            lateOwnerRead = true;
            lateOwnerGeneration = platform::storeGeneration();
            return ERROR_SUCCESS;
        });
    }
}

void catchUpOwnerName() {
    if (!ownerStillUnread()) {
        return;
    }
    std::lock_guard lock(lateOwnerMutex);
    if (lateOwnerRead && lateOwnerGeneration == platform::storeGeneration()) {
        std::fill(std::begin(ownerName), std::end(ownerName), u'\0');
        std::copy_n(lateOwner.begin(), std::min(lateOwner.size(), OwnerNameLength - 1), ownerName);
        ownerUnread = false;
    }
}

bool addResultsNotSaved(ScoreRecordBuffer& record) {
    std::lock_guard lock(keptResultsMutex);
    bool any = false;
    for (const KeptResult& kept : keptResults) {
        if (kept.generation == platform::storeGeneration() && kept.position >= 0 &&
            kept.position < ScoreCounters) {
            USHORT& counter = record.props[kept.position].val.uiVal;
            counter = counter < 0xFFFF ? static_cast<USHORT>(counter + 1) : counter;
            any = true;
        }
    }
    return any;
}

namespace {

// Adds one game to the counter at position of the named owner's record, reading and writing it in
// one write transaction, so that copies of the game sharing the store never count over each
// other. ERROR_BUSY when another program keeps the store busy: nothing is counted.
LONG countResult(LPCWSTR name, std::int32_t position) {
    // With a handle of its own, as it also runs on the thread that saves what was kept.
    return platform::store::inOneWrite([name, position] {
        ScoreRecordBuffer record = {};
        HANDLE database = openScores(ScoreDatabaseName);
        if (readScores(database, name, &record)) {
            if (position >= 0 && position < ScoreCounters) {
                USHORT& counter = record.props[position].val.uiVal;
                if (counter < 0xFFFF) {
                    ++counter;
                }
            }
            writeScores(database, name, &record, -1);
        } else {
            // A missing record is made from zeros; one that could not be read is left as it is.
            writeScores(database, name, &record, CreateOnly);
        }
        CloseHandle(database);
    });
}

} // namespace

void recordTournamentResult() {
    catchUpOwnerName();
    const std::int32_t slot = game.scoreSlot;
    const std::int32_t position = game.drawAgreed ? slot + 2 : game.winner == 1 ? slot : slot + 1;
    // Behind an owner's name still to be read, the result waits its turn.
    if (!ownerStillUnread() && countResult(ownerName, position) != platform::ERROR_BUSY) {
        return;
    }
    // Counted as soon as the store is free again; shown on the scoreboard meanwhile.
    static const char* const opponents[5] = {"Novice AI", "Amateur AI", "Pro AI", "Diehard AI", "Human dude"};
    static const char* const outcomes[3] = {"a win", "a loss", "a draw"};
    const std::string what = position >= 0 && position < ScoreCounters
                                 ? std::string("a tournament result (") + opponents[position / 3] + ", " +
                                       outcomes[position % 3] + ")"
                                 : std::string("a tournament result");
    const unsigned generation = platform::storeGeneration();
    unsigned id = 0;
    {
        std::lock_guard lock(keptResultsMutex);
        id = nextKeptResult++;
        keptResults.push_back({id, position, generation});
    }
    const bool lateName = ownerStillUnread();
    const std::u16string name(ownerName);
    platform::store::keepWrite(
        what,
        [name, lateName, position](sqlite3*) {
            std::u16string owner = name;
            if (lateName) {
                std::lock_guard lock(lateOwnerMutex);
                if (lateOwnerRead) {
                    owner = lateOwner;
                }
            }
            countResult(owner.c_str(), position);
            return ERROR_SUCCESS;
        },
        [id] {
            std::lock_guard lock(keptResultsMutex);
            std::erase_if(keptResults, [id](const KeptResult& kept) { return kept.id == id; });
        });
}
