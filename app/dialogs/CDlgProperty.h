#pragma once

#include <QDialog>
#include <QLineEdit>

namespace velmar {

// Properties of the selected track: file name, title and artist, read-only.
// Modeless and kept alive by the view; OK only hides it. User-interface thread.
class CDlgProperty : public QDialog {
    Q_OBJECT
public:
    explicit CDlgProperty(QWidget* parent);

    // Shows the selected track's values (empty when not exactly one row is selected).
    void SetTrack();

    QLineEdit* FileName() const { return fileName_; }
    QLineEdit* Title() const { return title_; }
    QLineEdit* Artist() const { return artist_; }

private:
    QLineEdit* fileName_;
    QLineEdit* title_;
    QLineEdit* artist_;
};

}  // namespace velmar
