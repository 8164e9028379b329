#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CdromTransport.h"

class QLabel;

namespace velmar {

// Open Audio CD: lists the CD drives that hold an audio disc; after OK,
// Drive() is the chosen drive's device path. Without a drive, or without a
// disc in any, the caption says so instead. User-interface thread.
class CDlgOpenCD : public QDialog {
    Q_OBJECT
public:
    using DriveSource = std::function<std::vector<std::u16string>()>;
    using TransportFactory = std::function<std::unique_ptr<ICdromTransport>()>;
    // By default the drives are the machine's (ListCdDrives) read over SCSI generic.
    explicit CDlgOpenCD(QWidget* parent, DriveSource drives = {}, TransportFactory transport = {});

    const std::u16string& Drive() const { return drive_; }
    QListWidget* DriveList() const { return list_; }
    QLabel* Caption() const { return caption_; }
    QAbstractButton* OkButton() const;

public slots:
    void accept() override;

private:
    QLabel* caption_;
    QListWidget* list_;
    QDialogButtonBox* buttons_;
    std::u16string drive_;
};

}  // namespace velmar
