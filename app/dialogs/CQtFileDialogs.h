#pragma once

#include <QSize>
#include <QString>

#include "toolkit/FileDialogs.h"

class QFileDialog;

namespace velmar {

// The toolkit's file dialogs as QFileDialog (Qt's own widget dialog, so it
// looks the same on every desktop and tests can answer it). The request's
// parent is a QWidget*. User-interface thread only.
class CQtFileDialogs : public ITkFileDialogs {
public:
    // The least size of a file dialog: wide enough for the name, size,
    // type and date columns.
    static constexpr QSize kReadableSize{820, 520};

    bool OpenMany(const FileDialogRequest& request, std::vector<std::u16string>* paths) override;
    bool OpenOne(const FileDialogRequest& request, std::u16string* path) override;
    bool SaveOne(const FileDialogRequest& request, std::u16string* path) override;

    // Where the next dialog opens: the folder of the last file or folder
    // chosen in this run, else that of the configuration's last playlist
    // file, else the user's music folder.
    static QString LastFolder();
    // A file or folder was chosen: the next dialog opens at its folder.
    static void NoteFolder(const QString& folder);

private:
    // Shows the dialog modally; the chosen files, empty when cancelled.
    static std::vector<std::u16string> Run(QFileDialog& dialog);
};

}  // namespace velmar
