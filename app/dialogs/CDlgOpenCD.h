#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CdromTransport.h"

namespace velmar {

// Open Audio CD: lists the CD drives that hold an audio disc; after OK,
// Drive() is the chosen drive's device path. User-interface thread.
class CDlgOpenCD : public QDialog {
    Q_OBJECT
public:
    using DriveSource = std::function<std::vector<std::u16string>()>;
    using TransportFactory = std::function<std::unique_ptr<ICdromTransport>()>;
    // By default the drives are the machine's (ListCdDrives) read over SCSI generic.
    explicit CDlgOpenCD(QWidget* parent, DriveSource drives = {}, TransportFactory transport = {});

    const std::u16string& Drive() const { return drive_; }
    QListWidget* DriveList() const { return list_; }
    QAbstractButton* OkButton() const;

public slots:
    void accept() override;

private:
    QListWidget* list_;
    QDialogButtonBox* buttons_;
    std::u16string drive_;
};

}  // namespace velmar
