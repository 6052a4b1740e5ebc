#include "records/scoreboard.h"

#include "game/game_record.h"
#include "platform/store/registry.h"
#include "platform/store/store.h"
#include "platform/system/thread.h"
#include "platform/wm/window.h"

#include <algorithm>
#include <iterator>
#include <string>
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
bool readWithRoom(LPCWSTR name, ScoreRecordBuffer* record, DWORD needed) {
    std::vector<CEPROPVAL> room((needed + sizeof(CEPROPVAL) - 1) / sizeof(CEPROPVAL));
    auto* bytes = reinterpret_cast<LPBYTE>(room.data());
    DWORD size = static_cast<DWORD>(room.size() * sizeof(CEPROPVAL));
    WORD count = ScoreProperties;
    if (room.size() < ScoreProperties ||
        CeReadRecordPropsEx(scoreDbHandle, 0, &count, nullptr, &bytes, &size, nullptr) == 0 ||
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

bool readScores(LPCWSTR name, ScoreRecordBuffer* record) {
    if (seekOwnerRecord(scoreDbHandle, name) == 0) {
        return false;
    }
    WORD count = ScoreProperties;
    DWORD size = ScoreRecordBytes;
    auto* buffer = reinterpret_cast<LPBYTE>(record);
    if (CeReadRecordPropsEx(scoreDbHandle, 0, &count, nullptr, &buffer, &size, nullptr) == 0) {
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER && readWithRoom(name, record, size);
    }
    return count == ScoreProperties && holdsScoreRecord(*record);
}

// The owner's record, 0 when there is none; false when the database could not tell.
bool findOwnerRecord(LPCWSTR name, CEOID& identifier) {
    identifier = seekOwnerRecord(scoreDbHandle, name);
    return identifier != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool writeScores(LPCWSTR name, ScoreRecordBuffer* record, std::int32_t row) {
    CEOID identifier = 0;
    if (!findOwnerRecord(name, identifier)) {
        return false;
    }
    if (identifier == 0) {
        for (int i = 0; i < ScoreCounters; ++i) {
            record->props[i] = counterHeader(i, 0);
        }
        record->props[ScoreCounters] = nameProperty(name);
        return CeWriteRecordProps(scoreDbHandle, 0, ScoreProperties, record->props) != 0;
    }
    if (row == CreateOnly || !holdsScoreRecord(*record)) {
        return row == CreateOnly;
    }
    return CeWriteRecordProps(scoreDbHandle, identifier, ScoreProperties, record->props) != 0;
}

bool resetScoreRow(LPCWSTR name, ScoreRecordBuffer* record, std::int32_t row) {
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
    if (!findOwnerRecord(name, identifier) || (identifier != 0 && !readScores(name, record))) {
        return false;
    }
    for (int i = 3 * row; i < 3 * row + 3; ++i) {
        record->props[i].val = {};
    }
    record->props[ScoreCounters] = nameProperty(name);
    return writeScores(name, record, row);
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
    case OpenScores: {
        SORTORDERSPEC sort = {OwnerNamePropId, CEDB_SORT_CASEINSENSITIVE};
        CEOID identifier = CeCreateDatabase(const_cast<LPWSTR>(name), 0, 1, &sort);
        scoreDbHandle = CeOpenDatabase(&identifier, const_cast<LPWSTR>(name), OwnerNamePropId, 0, nullptr);
        return scoreDbHandle != INVALID_HANDLE_VALUE;
    }
    case CloseScores:
        CloseHandle(scoreDbHandle);
        scoreDbHandle = INVALID_HANDLE_VALUE;
        return true;
    case ReadScores:
        return readScores(name, record);
    case WriteScores:
        return writeScores(name, record, row);
    case ResetScoreRow:
        return resetScoreRow(name, record, row);
    }
    return false;
}

namespace {

void makeSureOfOwnerRecord() {
    ScoreRecordBuffer record = {};
    scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0);
    scoreDatabase(WriteScores, ownerName, &record, CreateOnly);
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
}

} // namespace

void ensureScoreRecord() {
    makeSureOfOwnerRecord();
    if (platform::storeIsBusy()) {
        // Another program kept the store busy at start-up, so that the owner's name may be the
        // stand-in: once the store is free the name is read and the record made sure of, before
        // anything kept after this is counted for the owner.
        platform::keepUntilFree("", [] {
            WCHAR name[OwnerNameLength] = {};
            if (readOwnerName(name)) {
                std::copy(std::begin(name), std::end(name), ownerName);
            }
            makeSureOfOwnerRecord();
            return !platform::storeIsBusy();
        });
    }
}

namespace {

// Adds one game to the owner's counter at position; false when the store was busy, so that
// nothing could be counted.
bool countResult(std::int32_t position) {
    ScoreRecordBuffer record = {};
    scoreDatabase(OpenScores, ScoreDatabaseName, nullptr, 0);
    if (scoreDatabase(ReadScores, ownerName, &record, 0)) {
        if (position >= 0 && position < ScoreCounters) {
            USHORT& counter = record.props[position].val.uiVal;
            if (counter < 0xFFFF) {
                ++counter;
            }
        }
        scoreDatabase(WriteScores, ownerName, &record, -1);
    } else {
        // A missing record is made from zeros; one that could not be read is left as it is.
        scoreDatabase(WriteScores, ownerName, &record, CreateOnly);
    }
    scoreDatabase(CloseScores, ownerName, nullptr, 0);
    return !platform::storeIsBusy();
}

} // namespace

void recordTournamentResult() {
    const std::int32_t slot = game.scoreSlot;
    const std::int32_t position = game.drawAgreed ? slot + 2 : game.winner == 1 ? slot : slot + 1;
    if (!countResult(position)) {
        // Counted as soon as the store is free again.
        static const char* const opponents[5] = {"Novice AI", "Amateur AI", "Pro AI", "Diehard AI",
                                                 "Human dude"};
        static const char* const outcomes[3] = {"a win", "a loss", "a draw"};
        const std::string what = position >= 0 && position < ScoreCounters
                                     ? std::string("a tournament result (") + opponents[position / 3] + ", " +
                                           outcomes[position % 3] + ")"
                                     : std::string("a tournament result");
        platform::keepUntilFree(what, [position] { return countResult(position); });
    }
}
