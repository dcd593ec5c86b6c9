/*
 * Asks the user for a folder, through the chooser tests set or, when none is set, the platform
 * dialog.
 */
#include "app/choose_folder.h"

#include <QFile>
#include <QFileDialog>

namespace {
FolderChooser& Chooser()
{
    // One chooser for the whole program; an empty one means the dialog.
    static FolderChooser chooser;
    return chooser;
}
}  // namespace

void SetFolderChooser(FolderChooser chooser)
{
    Chooser() = std::move(chooser);
}

std::filesystem::path ChooseFolder(QWidget* owner, const QString& title)
{
    const QString folder = Chooser() ? Chooser()(owner, title) : QFileDialog::getExistingDirectory(owner, title);
    // The file system's own bytes for the name.
    return folder.isEmpty() ? std::filesystem::path() : std::filesystem::path(QFile::encodeName(folder).toStdString());
}
