/*
 * Closes the dialog itself when ChosenPath leads every name Qt cannot find to an existing file.
 */
#include "app/dialogs/CBytePathFileDialog.h"

#include <QFileInfo>

#include "app/playlist/PathLists.h"

namespace velmar {

void CBytePathFileDialog::accept()
{
    const QStringList files = selectedFiles();
    bool needsBytes = false;
    bool allThere = !files.isEmpty();
    for (const QString& file : files) {
        if (QFileInfo::exists(file))
            continue;
        needsBytes = true;
        if (!IsFile(ChosenPath(file)))
            allThere = false;
    }
    // AnyFile may name a file yet to be created, so that mode stays with Qt's checks.
    if (fileMode() != QFileDialog::AnyFile && needsBytes && allThere) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

}  // namespace velmar
