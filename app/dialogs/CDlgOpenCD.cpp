/*
 * Tests every drive once, while the dialog is being built, and lists the ones whose disc opens and
 * reports at least one track. The paths come from the given drive source or from the system's
 * listing. Each row shows a readable label but carries the device path as item data, and accept()
 * copies that path to drive_, so label text never affects the result.
 */
#include "app/dialogs/CDlgOpenCD.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogTexts.h"
#include "platform/CdDrives.h"
#include "sources/CMusicDataCDDA.h"

namespace velmar {

namespace {

// "Vendor Model (/dev/sr0)" from sysfs, or the bare path.
QString DriveDisplayName(const std::u16string& device)
{
    const QString path = QString::fromStdU16String(device);
    const QString base = QFileInfo(path).fileName();
    QString label;
    for (const char* part : {"vendor", "model"}) {
        QFile f(QStringLiteral("/sys/block/%1/device/%2").arg(base, QLatin1String(part)));
        // A missing or unreadable file just leaves its part out of the label; simplified() drops
        // padding and the line end.
        if (f.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(f.read(64)).simplified();
            if (!text.isEmpty())
                label += (label.isEmpty() ? QString() : QStringLiteral(" ")) + text;
        }
    }
    return label.isEmpty() ? path : QStringLiteral("%1 (%2)").arg(label, path);
}

}  // namespace

CDlgOpenCD::CDlgOpenCD(QWidget* parent, DriveSource drives, TransportFactory transport)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Open audio CD"));
    SetTitleFromTable(this, 148);
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(QStringLiteral("Found CD drives"), this);
    SetTextFromTable(caption_, 1043);
    list_ = new QListWidget(this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetTextFromTable(buttons_->button(QDialogButtonBox::Ok), 236);
    SetTextFromTable(buttons_->button(QDialogButtonBox::Cancel), 237);
    connect(buttons_, &QDialogButtonBox::accepted, this, &CDlgOpenCD::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(caption_);
    layout->addWidget(list_);
    layout->addWidget(buttons_);

    const std::vector<std::u16string> roots = drives ? drives() : ListCdDrives();
    for (const std::u16string& root : roots) {
        // Each source lives for one pass only, so it is destroyed before the next drive is tried.
        auto source = transport ? std::make_unique<CMusicDataCDDA>(transport())
                                : std::make_unique<CMusicDataCDDA>();
        OpenParams params;
        params.path = root;
        std::int32_t tracks = 0;
        if (source->Open(params) != SourceResult::Ok ||
            source->GetTrackCount(&tracks) != SourceResult::Ok || tracks <= 0)
            continue;
        auto* item = new QListWidgetItem(DriveDisplayName(root), list_);
        item->setData(Qt::UserRole, QString::fromStdU16String(root));
    }
    if (list_->count() > 0) {
        // Selecting the first row lets OK work at once, because accept() needs a current row.
        list_->setCurrentRow(0);
        return;
    }
    // OK stays disabled with an empty list, and roots tells a machine without drives from drives
    // without a usable disc.
    OkButton()->setEnabled(false);
    caption_->setText(roots.empty() ? QStringLiteral("No audio CD drive found")
                                    : QStringLiteral("No audio CD in the drives found"));
}

QAbstractButton* CDlgOpenCD::OkButton() const
{
    return buttons_->button(QDialogButtonBox::Ok);
}

void CDlgOpenCD::accept()
{
    QListWidgetItem* item = list_->currentItem();
    // Without a current row the dialog stays open and drive_ keeps its value.
    if (item == nullptr)
        return;
    drive_ = item->data(Qt::UserRole).toString().toStdU16String();
    QDialog::accept();
}

}  // namespace velmar
