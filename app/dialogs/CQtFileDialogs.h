#pragma once

#include "toolkit/FileDialogs.h"

class QFileDialog;

namespace velmar {

// The toolkit's file dialogs as QFileDialog (Qt's own widget dialog, so it
// looks the same on every desktop and tests can answer it). The request's
// parent is a QWidget*. User-interface thread only.
class CQtFileDialogs : public ITkFileDialogs {
public:
    bool OpenMany(const FileDialogRequest& request, std::vector<std::u16string>* paths) override;
    bool OpenOne(const FileDialogRequest& request, std::u16string* path) override;
    bool SaveOne(const FileDialogRequest& request, std::u16string* path) override;

private:
    // Shows the dialog modally; the chosen files, empty when cancelled.
    static std::vector<std::u16string> Run(QFileDialog& dialog);
};

}  // namespace velmar
