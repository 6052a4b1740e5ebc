// The tournament scoreboard: one record per device owner in the property database "Quintarole",
// fifteen counters (win, lose, draw against each of the five opponents) and the owner's name.
#pragma once

#include "platform/store/database.h"
#include "platform/system/types.h"

#include <cstddef>
#include <cstdint>

// The owner's name, 36 characters with its terminator; a longer name is cut to 35 characters.
constexpr std::size_t OwnerNameLength = 36;
extern WCHAR ownerName[OwnerNameLength];

enum ScoreDbMode { OpenScores, ReadScores, WriteScores, ResetScoreRow, CloseScores };

// The row of WriteScores that creates a missing record and leaves an existing one untouched.
constexpr std::int32_t CreateOnly = -250;

inline constexpr const WCHAR* ScoreDatabaseName = u"Quintarole";
constexpr CEPROPID OwnerNamePropId = PROPID_FROM(15, CEVT_LPWSTR); // 0x000F001F
constexpr int ScoreCounters = 15;
constexpr int ScoreProperties = 16;
constexpr int ScoreRows = 5;

// A record as the database operations read and write it: the 16 property values, then the owner
// name's text, 315 bytes in all as far as a read is told (the struct rounds up to its alignment).
struct ScoreRecordBuffer {
    CEPROPVAL props[ScoreProperties];
    BYTE nameArea[59];
};
constexpr DWORD ScoreRecordBytes = 315;
static_assert(offsetof(ScoreRecordBuffer, nameArea) + sizeof(ScoreRecordBuffer::nameArea) ==
              ScoreRecordBytes);

// The open database, between OpenScores and CloseScores; INVALID_HANDLE_VALUE when it could not
// be opened.
extern HANDLE scoreDbHandle;

// Reads the owner's name from the device's owner information; false when there is none.
bool readOwnerName(WCHAR* destination);
// Copies the owner field's first 36 characters without their trailing NULs and spaces, with a
// terminator. A field whose 36th character is part of the name loses that character.
void trimOwnerName(WCHAR* destination, const WCHAR* source);
// name: the database's name for OpenScores, the owner's name otherwise. record: a buffer of the
// caller's. row: the opponent row of ResetScoreRow, CreateOnly or -1 for WriteScores.
bool scoreDatabase(ScoreDbMode mode, LPCWSTR name, ScoreRecordBuffer* record, std::int32_t row);
// The first record whose owner name equals name without regard to case; 0 when there is none.
CEOID seekOwnerRecord(HANDLE database, LPCWSTR name);
// Makes sure that ownerName has a record (start-up). With the store busy, the owner's name is read
// and the record made sure of once it is free.
void ensureScoreRecord();
// Takes into ownerName the owner's name read once a store busy at start-up was free.
void catchUpOwnerName();
// Adds this run's results that the store has not taken yet (it is busy) to the record's counters;
// true when there were any.
bool addResultsNotSaved(ScoreRecordBuffer& record);
// Counts the tournament game that has just ended for the opponent in force.
void recordTournamentResult();
