#pragma once

#include <QFileDialog>

namespace velmar {

// A file dialog that also takes files whose names are not UTF-8: Qt shows
// them with U+FFFD and finds no file under that spelling, so its own check
// would refuse them. A choice whose every file exists under its name on
// the disk (ChosenPath) is taken; anything else goes to Qt's own checks.
class CBytePathFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit CBytePathFileDialog(QWidget* parent) : QFileDialog(parent) {}

    void accept() override;
};

}  // namespace velmar
