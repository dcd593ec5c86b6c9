#include "app/choose_folder.h"

#include <QFile>
#include <QFileDialog>

namespace {
FolderChooser& Chooser()
{
    static FolderChooser chooser;
    return chooser;
}
}  // namespace

void SetFolderChooser(FolderChooser chooser)
{
    Chooser() = std::move(chooser);
}

std::string ChooseFolder(QWidget* owner, const QString& title)
{
    const QString folder = Chooser() ? Chooser()(owner, title) : QFileDialog::getExistingDirectory(owner, title);
    return folder.isEmpty() ? std::string() : QFile::encodeName(folder).toStdString();
}
