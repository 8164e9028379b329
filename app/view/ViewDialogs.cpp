/*
 * Runs each dialog and turns its outcome into a plain result for the caller. The modal ones live
 * on the stack, block in exec() and are read before they go out of scope. The property window is
 * created on the heap instead and outlasts the call that opens it.
 */
#include "app/view/ViewDialogs.h"

#include <QFileDialog>

#include "app/dialogs/CDlgAboutbox.h"
#include "app/dialogs/CDlgConfig.h"
#include "app/dialogs/CDlgOpenCD.h"
#include "app/dialogs/CDlgProperty.h"
#include "app/dialogs/CQtFileDialogs.h"
#include "app/resources/AppStringIds.h"
#include "app/resources/StringTable.h"

namespace velmar {

bool RunConfigureDialog(QWidget* owner, CAppConfigData& config)
{
    CDlgConfig dialog(owner, config);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Assigned only after OK; on cancel this function returns before writing to `config`.
    config = dialog.Config();
    return true;
}

std::optional<QString> RunOpenAudioCdDialog(QWidget* owner)
{
    CDlgOpenCD dialog(owner);
    // Accepting with no drive chosen counts as cancelling, so a returned path is never empty.
    if (dialog.exec() != QDialog::Accepted || dialog.Drive().empty())
        return std::nullopt;
    return QString::fromStdU16String(dialog.Drive());
}

void ShowTrackProperties(QWidget* owner, IListControl* list)
{
    // One modeless window per view, kept while the view lives; it reads the
    // selected track itself, so it stays right as the selection changes.
    auto* dialog = owner != nullptr ? owner->findChild<CDlgProperty*>() : nullptr;
    // A window found above is reused as it was built; `list` matters only when a new one is made.
    if (dialog == nullptr)
        dialog = new CDlgProperty(owner, list);
    dialog->SetTrack();
    dialog->show();
    dialog->raise();
}

std::optional<QString> RunAddFolderDialog(QWidget* owner)
{
    QFileDialog dialog(owner, AppStringOr(kIdsAddFolderTitle, QStringLiteral("Add folder")));
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const QString start = CQtFileDialogs::LastFolder();
    if (!start.isEmpty())
        dialog.setDirectory(start);
    // Takes the larger width and the larger height, so the readable size acts as a minimum.
    dialog.resize(dialog.sizeHint().expandedTo(CQtFileDialogs::kReadableSize));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = dialog.selectedFiles().first();
    CQtFileDialogs::NoteFolder(folder);
    return folder;
}

void RunAboutDialog(QWidget* owner)
{
    CDlgAboutbox dialog(owner);
    dialog.exec();
}

}  // namespace velmar
