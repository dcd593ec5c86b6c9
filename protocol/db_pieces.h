#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "protocol/file_handle.h"

// Why a preparation step failed. A wrong format is told apart from I/O problems so that the user
// sees "測速照相資料庫格式錯誤" only for a file that really is not a speed-camera database.
enum class PrepareError {
    None,
    NotDatabase,  // no "%CDB" header, or cut short: before its tables, or inside the records they point at
    CannotRead,  // the database file is missing, unreadable or empty
    CannotWrite,  // a piece file could not be created, written or closed
    NoHeader,  // the index or record step ran without a successful header step before it
};

// Short English text for logs and the command line.
const char* DescribePrepareError(PrepareError error);

// Whether the file is a speed-camera database that can be cut into pieces: readable, a "%CDB"
// header, long enough for the tables the header announces, and every index entry pointing at a
// whole record inside the file. None, NotDatabase or CannotRead; for NotDatabase *why (when given)
// says in English what is wrong. The header step makes the same check.
PrepareError CheckDatabaseFile(const std::filesystem::path& dbPath, std::string* why = nullptr);

// Cuts the little-endian "%CDB" database file into the three big-endian piece files the unit
// stores: FF00.bin (header), FF01.bin (index) and FF02.bin (records).
//
// The steps run in the order header, index, records for the same database file: the index and
// record steps use the table dimensions G1 and G2 that the header step read. Each step returns
// true when its piece is complete on disk and stores the piece's path in outPath; on failure
// outPath is empty, no piece of that step is left behind and LastError() says why.
class CDbPreparation {
public:
    static constexpr std::uint16_t kHeaderPieceId = 0xFF00;
    static constexpr std::uint16_t kIndexPieceId = 0xFF01;
    static constexpr std::uint16_t kRecordPieceId = 0xFF02;

    // outputDir empty: each piece goes beside its database file. pieceMode says how a piece file
    // is created: Replace overwrites a file of the same name, CreateNew refuses it.
    explicit CDbPreparation(std::filesystem::path outputDir = {}, FileOpenMode pieceMode = FileOpenMode::Replace);

    bool PrepareHeaderFile(const std::filesystem::path& dbPath, std::filesystem::path& outPath);
    bool PrepareIndexFile(const std::filesystem::path& dbPath, std::filesystem::path& outPath);
    bool PrepareRecordFile(const std::filesystem::path& dbPath, std::filesystem::path& outPath);

    // Result of the most recent step.
    PrepareError LastError() const { return m_lastError; }
    // After CannotRead or CannotWrite: the file that could not be read or written (the database or
    // the piece), and the system's reason.
    const std::filesystem::path& FailedFile() const { return m_failedFile; }
    std::error_code SystemError() const { return m_systemError; }

    // Table dimensions from the last successful header step (0 before one).
    std::uint16_t G1() const { return m_g1; }
    std::uint16_t G2() const { return m_g2; }

    // Where the piece with this file id is written for dbPath.
    std::filesystem::path PiecePath(const std::filesystem::path& dbPath, std::uint16_t fileId) const;

    // "FF00.bin" for 0xFF00: the file id in upper-case hexadecimal.
    static std::string PieceFileName(std::uint16_t fileId);

    // The directory part of a path; empty when it has none (pieces then go to the current directory).
    static std::filesystem::path GetFileDirectory(const std::filesystem::path& path);

private:
    bool Fail(PrepareError error, std::filesystem::path& outPath);

    std::filesystem::path m_outputDir;
    FileOpenMode m_pieceMode;
    PrepareError m_lastError = PrepareError::None;
    std::filesystem::path m_database;  // of the running step
    std::filesystem::path m_piece;  // of the running step
    std::filesystem::path m_failedFile;
    std::error_code m_systemError;
    bool m_bHaveHeader = false;
    std::uint16_t m_g1 = 0;
    std::uint16_t m_g2 = 0;
};
