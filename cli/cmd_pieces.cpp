// vekutil pieces: cuts a database file into the piece files the unit stores.
//
// The pieces are cut in a folder of the command's own beside where they go and moved into place
// only once every one of them is complete, each without replacing a file that is there (unless
// --force). A failed write (a full disk), a cancel (Ctrl-C, SIGTERM, a closed terminal) or a name
// that is taken therefore leave no piece, half or whole, and no file of the user's is touched.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/file_placement.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kIndexFileName = "Index.bin";
// The folder the pieces are cut in: hidden, and named so that a user who finds one (left by a
// second Ctrl-C, which ends the program at once) knows where it came from.
constexpr const char* kCuttingFolderPrefix = ".vekutil-pieces-";
constexpr int kCuttingFolderAttempts = 16;

struct PiecesOptions {
    std::string dbFile;
    std::string outDir;
    bool index = false;
    bool force = false;
};

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

const char* TypeName(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory:
        return Text(TextId::CliTypeFolder);
    case fs::file_type::fifo:
        return Text(TextId::CliTypeFifo);
    case fs::file_type::character:
        return Text(TextId::CliTypeCharacterDevice);
    case fs::file_type::block:
        return Text(TextId::CliTypeBlockDevice);
    case fs::file_type::socket:
        return Text(TextId::CliTypeSocket);
    default:
        return Text(TextId::CliTypeOther);
    }
}

// Only a regular file is read: opening a FIFO waits for a writer that may never come, and a
// device yields whatever it yields. Looking at the type opens nothing.
bool IsReadableDatabasePath(const fs::path& dbFile)
{
    std::error_code ec;
    const fs::file_status status = fs::status(dbFile, ec);
    if (status.type() == fs::file_type::not_found) {
        Complain(TextId::CliNoSuchFile, Quoted(dbFile).c_str());
        return false;
    }
    if (ec) {
        std::fprintf(stderr, "vekutil: %s: %s\n", Quoted(dbFile).c_str(), ec.message().c_str());
        return false;
    }
    if (status.type() != fs::file_type::regular) {
        Complain(TextId::CliPiecesNotAFile, Quoted(dbFile).c_str(), TypeName(status.type()));
        return false;
    }
    return true;
}

// A folder of this command's own inside `parent`, made afresh (never one that was there before),
// and removed with everything in it when this object goes.
class CuttingFolder {
public:
    explicit CuttingFolder(const fs::path& parent)
    {
        std::random_device random;
        for (int attempt = 0; attempt < kCuttingFolderAttempts; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            const fs::path candidate = parent / (kCuttingFolderPrefix + std::string(suffix));
            if (fs::create_directory(candidate, m_error)) {
                m_path = candidate;
                fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, m_error);
                return;
            }
            if (m_error) {
                return;
            }
        }
        m_error = std::make_error_code(std::errc::file_exists);
    }
    ~CuttingFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    CuttingFolder(const CuttingFolder&) = delete;
    CuttingFolder& operator=(const CuttingFolder&) = delete;

    bool Made() const { return !m_path.empty(); }
    const fs::path& Path() const { return m_path; }
    const std::error_code& Error() const { return m_error; }

private:
    fs::path m_path;
    std::error_code m_error;
};

int ReportCutFailure(const CDbPreparation& prep, const fs::path& dbFile, const fs::path& target)
{
    switch (prep.LastError()) {
    case PrepareError::NotDatabase:
        std::fprintf(stderr, "%s\n", Text(TextId::BadDatabase));
        break;
    case PrepareError::CannotWrite:
        Complain(TextId::CliPieceNotWritten, Quoted(target).c_str());
        break;
    default:
        std::fprintf(stderr, "vekutil: %s: %s\n", Quoted(dbFile).c_str(), DescribePrepareError(prep.LastError()));
        break;
    }
    return kExitFailure;
}

int ReportCancelled()
{
    Complain(TextId::CliPiecesCancelled);
    return kExitFailure;
}

void ReportWritten(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        std::printf("%s\n", file.string().c_str());
    } else {
        std::printf("%s\n",
                    Filled(TextId::CliPieceWritten, file.string().c_str(), std::to_string(size).c_str()).c_str());
    }
}

// Pieces moved into place so far; removed again unless the command gets to its end.
class PlacedPieces {
public:
    ~PlacedPieces()
    {
        if (m_kept) {
            return;
        }
        for (const fs::path& piece : m_placed) {
            std::error_code ignored;
            fs::remove(piece, ignored);
        }
    }
    void Add(const fs::path& piece) { m_placed.push_back(piece); }
    void Keep() { m_kept = true; }

private:
    std::vector<fs::path> m_placed;
    bool m_kept = false;
};

int RunPieces(const PiecesOptions& options, const CliContext& ctx)
{
    const fs::path dbFile = options.dbFile;
    if (!IsReadableDatabasePath(dbFile)) {
        return kExitFailure;
    }
    // What is wrong with the database is said before what is in the way of its pieces.
    if (const PrepareError error = CheckDatabaseFile(dbFile); error != PrepareError::None) {
        if (error == PrepareError::NotDatabase) {
            std::fprintf(stderr, "%s\n", Text(TextId::BadDatabase));
        } else {
            std::fprintf(stderr, "vekutil: %s: %s\n", Quoted(dbFile).c_str(), DescribePrepareError(error));
        }
        return kExitFailure;
    }
    const fs::path outDir =
        options.outDir.empty() ? CDbPreparation::GetFileDirectory(dbFile) : fs::path(options.outDir);
    if (!options.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(outDir, ec);
        if (ec) {
            Complain(TextId::CliCannotCreateFolder, Quoted(outDir).c_str(), ec.message().c_str());
            return kExitFailure;
        }
    }

    std::vector<std::string> names = {CDbPreparation::PieceFileName(CDbPreparation::kHeaderPieceId),
                                      CDbPreparation::PieceFileName(CDbPreparation::kIndexPieceId),
                                      CDbPreparation::PieceFileName(CDbPreparation::kRecordPieceId)};
    if (options.index) {
        names.push_back(kIndexFileName);
    }
    std::string taken;
    for (const std::string& name : names) {
        const fs::path target = outDir / name;
        std::error_code ec;
        if (fs::equivalent(target, dbFile, ec)) {
            // Not even with --force: the database would be lost to one of its own pieces.
            Complain(TextId::CliPieceWouldOverwriteDatabase, Quoted(dbFile).c_str(), name.c_str());
            return kExitFailure;
        }
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
            taken += (taken.empty() ? "" : ", ") + name;
        }
    }
    if (!taken.empty() && !options.force) {
        Complain(TextId::CliPiecesAlreadyThere, taken.c_str(), Quoted(outDir.empty() ? fs::path(".") : outDir).c_str());
        return kExitFailure;
    }

    const CuttingFolder cutting(outDir.empty() ? fs::path(".") : outDir);
    if (!cutting.Made()) {
        Complain(TextId::CliCannotMakeWorkFolder, Quoted(outDir.empty() ? fs::path(".") : outDir).c_str(),
                 cutting.Error().message().c_str());
        return kExitFailure;
    }

    // The cut is checked for a cancel between its steps; each step streams the file once.
    CDbPreparation prep(cutting.Path());
    fs::path ff00, ff01, ff02;
    if (!prep.PrepareHeaderFile(dbFile, ff00)) {
        return ReportCutFailure(prep, dbFile, outDir / names[0]);
    }
    if (ctx.trace) {
        std::fprintf(stderr, "header: G1=%u G2=%u\n", unsigned{prep.G1()}, unsigned{prep.G2()});
    }
    if (CancelFlag()) {
        return ReportCancelled();
    }
    if (!prep.PrepareIndexFile(dbFile, ff01)) {
        return ReportCutFailure(prep, dbFile, outDir / names[1]);
    }
    if (CancelFlag()) {
        return ReportCancelled();
    }
    if (!prep.PrepareRecordFile(dbFile, ff02)) {
        return ReportCutFailure(prep, dbFile, outDir / names[2]);
    }
    if (options.index && !BuildIndexFile(ff01, cutting.Path() / kIndexFileName)) {
        Complain(TextId::CliPieceNotWritten, Quoted(outDir / kIndexFileName).c_str());
        return kExitFailure;
    }
    if (CancelFlag()) {
        return ReportCancelled();
    }

    PlacedPieces placed;
    for (const std::string& name : names) {
        const fs::path target = outDir / name;
        std::error_code ec;
        if (options.force) {
            fs::rename(cutting.Path() / name, target, ec);
        } else {
            ec = MoveWithoutReplacing(cutting.Path() / name, target);
        }
        if (ec) {
            Complain(TextId::CliCannotPlacePiece, Quoted(target).c_str(), ec.message().c_str());
            return kExitFailure;
        }
        placed.Add(target);
    }
    if (CancelFlag()) {
        return ReportCancelled();
    }
    placed.Keep();
    for (const std::string& name : names) {
        ReportWritten(outDir / name);
    }
    return kExitSuccess;
}

}  // namespace

void AddPiecesCommand(CLI::App& app, CliContext& ctx)
{
    auto options = std::make_shared<PiecesOptions>();
    CLI::App* cmd = app.add_subcommand("pieces", Text(TextId::CliPiecesHelp));
    // The database file's first bytes, which name its format.
    cmd->add_option("DBFILE", options->dbFile, Filled(TextId::CliDbFileHelp, "%CDB"))->required();
    cmd->add_option("--out", options->outDir, Text(TextId::CliOutHelp));
    cmd->add_flag("--index", options->index, Text(TextId::CliIndexHelp));
    cmd->add_flag("--force", options->force, Text(TextId::CliForceHelp));
    cmd->callback([options, &ctx] { ctx.exitCode = RunPieces(*options, ctx); });
}
