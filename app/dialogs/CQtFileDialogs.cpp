/*
 * Answers open and save requests with a modal dialog created for each call. The three operations
 * follow one path: Prepare() sets texts, filters and the starting folder, the operation sets its
 * modes, and Run() shows the dialog and collects the files. An accepted choice is noted in one
 * folder shared by the whole process, so the next dialog starts there whichever operation opens
 * it.
 */
#include "app/dialogs/CQtFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/dialogs/FileDialogFilter.h"
#include "app/settings/IAppConfigHolder.h"
#include "frontend/CAppConfigData.h"

namespace velmar {
namespace {

QString Q(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

QString& NotedFolder()
{
    // Created on first use and empty until NoteFolder() is called.
    static QString folder;
    return folder;
}

void Prepare(QFileDialog& dialog, const FileDialogRequest& request)
{
    // Qt wants this option set before the other properties, so it comes first.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setWindowTitle(Q(request.title));
    const QStringList filters = TranslateFileFilter(Q(request.filter));
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(Q(request.defaultExtension));
    const QString start = CQtFileDialogs::LastFolder();
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (!request.initialName.empty()) {
        const QFileInfo initial(Q(request.initialName));
        // An absolute initial name overrides the starting folder; a bare name is offered within
        // it.
        if (initial.isAbsolute())
            dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    }
    // The least size applies to width and height separately: a hint of 700 by 600 becomes 820 by
    // 600.
    dialog.resize(dialog.sizeHint().expandedTo(CQtFileDialogs::kReadableSize));
}

}  // namespace

QString CQtFileDialogs::LastFolder()
{
    // A noted folder that has vanished is passed over but not forgotten, so it counts again if it
    // returns.
    if (!NotedFolder().isEmpty() && QFileInfo(NotedFolder()).isDir())
        return NotedFolder();
    IAppConfigHolder* holder = AppConfigHolder();
    if (holder != nullptr && holder->GetConfig()) {
        const QFileInfo playlist(Q(holder->GetConfig()->File.value));
        // Only the folder has to exist; the playlist file itself may be gone.
        if (playlist.isAbsolute() && playlist.dir().exists())
            return playlist.absolutePath();
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // An empty result makes Prepare() leave the directory as Qt chose it.
    return QFileInfo(music).isDir() ? music : QString();
}

void CQtFileDialogs::NoteFolder(const QString& folder)
{
    NotedFolder() = folder;
}

std::vector<std::u16string> CQtFileDialogs::Run(QFileDialog& dialog)
{
    std::vector<std::u16string> out;
    // Cancelling returns before NoteFolder(), so the remembered folder stays as it was.
    if (dialog.exec() != QDialog::Accepted)
        return out;
    for (const QString& file : dialog.selectedFiles())
        out.push_back(file.toStdU16String());
    if (!dialog.selectedFiles().isEmpty())
        NoteFolder(QFileInfo(dialog.selectedFiles().first()).absolutePath());
    return out;
}

bool CQtFileDialogs::OpenMany(const FileDialogRequest& request, std::vector<std::u16string>* paths)
{
    QFileDialog dialog(static_cast<QWidget*>(request.parent));
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & kDlgAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
    std::vector<std::u16string> chosen = Run(dialog);
    // On cancel the caller's output is left untouched.
    if (chosen.empty())
        return false;
    if (paths != nullptr)
        *paths = std::move(chosen);
    return true;
}

bool CQtFileDialogs::OpenOne(const FileDialogRequest& request, std::u16string* path)
{
    QFileDialog dialog(static_cast<QWidget*>(request.parent));
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    std::vector<std::u16string> chosen = Run(dialog);
    if (chosen.empty())
        return false;
    // A null output is allowed: the result still tells that a file was chosen.
    if (path != nullptr)
        *path = chosen.front();
    return true;
}

bool CQtFileDialogs::SaveOne(const FileDialogRequest& request, std::u16string* path)
{
    QFileDialog dialog(static_cast<QWidget*>(request.parent));
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The request's flag asks for the overwrite question while Qt's option suppresses it, hence
    // the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & kDlgOverwritePrompt));
    std::vector<std::u16string> chosen = Run(dialog);
    if (chosen.empty())
        return false;
    if (path != nullptr)
        *path = chosen.front();
    return true;
}

}  // namespace velmar
