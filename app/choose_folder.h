#pragma once
#include <QString>

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

// The folder chooser the pages share: the platform's folder dialog with a title, owned by the
// page. The chosen folder; empty when the user cancelled.
std::filesystem::path ChooseFolder(QWidget* owner, const QString& title);

// Tests put a chooser of their own in place of the dialog (empty: the dialog again).
using FolderChooser = std::function<QString(QWidget* owner, const QString& title)>;
void SetFolderChooser(FolderChooser chooser);
