// vekutil pieces: cuts a database file into the piece files the unit stores.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotDatabaseMessage = "測速照相資料庫格式錯誤";
constexpr const char* kIndexFileName = "Index.bin";

struct PiecesOptions {
    std::string dbFile;
    std::string outDir;
    bool index = false;
};

void ReportWritten(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec)
        std::printf("%s\n", file.string().c_str());
    else
        std::printf("%s (%llu bytes)\n", file.string().c_str(), static_cast<unsigned long long>(size));
}

int ReportFailure(const CDbPreparation& prep, const fs::path& dbFile, std::uint16_t pieceId)
{
    switch (prep.LastError()) {
    case PrepareError::NotDatabase:
        std::fprintf(stderr, "%s\n", kNotDatabaseMessage);
        break;
    case PrepareError::CannotWrite:
        std::fprintf(stderr, "vekutil: cannot write '%s'\n", prep.PiecePath(dbFile, pieceId).string().c_str());
        break;
    default:
        std::fprintf(stderr, "vekutil: '%s': %s\n", dbFile.string().c_str(), DescribePrepareError(prep.LastError()));
        break;
    }
    return kExitFailure;
}

int RunPieces(const PiecesOptions& options, const CliContext& ctx)
{
    const fs::path dbFile = options.dbFile;
    fs::path outDir = options.outDir;
    if (!outDir.empty()) {
        std::error_code ec;
        fs::create_directories(outDir, ec);
        if (ec) {
            std::fprintf(stderr, "vekutil: cannot create folder '%s': %s\n", outDir.string().c_str(),
                         ec.message().c_str());
            return kExitFailure;
        }
    }

    CDbPreparation prep(outDir);
    fs::path ff00, ff01, ff02;
    // A half-cut database is of no use: pieces of the earlier steps go again when a later one fails.
    auto failAfter = [&](std::uint16_t pieceId) {
        std::error_code ignored;
        for (const fs::path& piece : {ff00, ff01})
            if (!piece.empty())
                fs::remove(piece, ignored);
        return ReportFailure(prep, dbFile, pieceId);
    };
    if (!prep.PrepareHeaderFile(dbFile, ff00))
        return failAfter(CDbPreparation::kHeaderPieceId);
    if (ctx.trace)
        std::fprintf(stderr, "header: G1=%u G2=%u\n", unsigned{prep.G1()}, unsigned{prep.G2()});
    if (!prep.PrepareIndexFile(dbFile, ff01))
        return failAfter(CDbPreparation::kIndexPieceId);
    if (!prep.PrepareRecordFile(dbFile, ff02))
        return failAfter(CDbPreparation::kRecordPieceId);
    for (const fs::path& piece : {ff00, ff01, ff02})
        ReportWritten(piece);

    if (options.index) {
        const fs::path index = ff01.parent_path() / kIndexFileName;
        if (!BuildIndexFile(ff01, index)) {
            std::fprintf(stderr, "vekutil: cannot write '%s' from '%s'\n", index.string().c_str(),
                         ff01.string().c_str());
            return kExitFailure;
        }
        ReportWritten(index);
    }
    return kExitSuccess;
}

}  // namespace

void AddPiecesCommand(CLI::App& app, CliContext& ctx)
{
    auto options = std::make_shared<PiecesOptions>();
    CLI::App* cmd = app.add_subcommand("pieces", "Cut a database file into FF00.bin, FF01.bin and FF02.bin");
    cmd->add_option("DBFILE", options->dbFile, "the \"%CDB\" database file")->required();
    cmd->add_option("--out", options->outDir, "folder for the pieces (default: the database file's folder)");
    cmd->add_flag("--index", options->index, "also write Index.bin from FF01.bin");
    cmd->callback([options, &ctx] { ctx.exitCode = RunPieces(*options, ctx); });
}
