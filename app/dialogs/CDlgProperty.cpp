/*
 * Fills read-only fields on request from two places. SetTrack() takes file name, title, artist and
 * seconds from the toolkit, then finds the selected row's track in the playlist and hands it to
 * ShowDetails() for the remaining fields. The first three fields work without a list; the others
 * need exactly one selected row. The fields keep their values until the next SetTrack().
 */
#include "app/dialogs/CDlgProperty.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/dialogs/DialogTexts.h"
#include "app/settings/IAppConfigHolder.h"
#include "frontend/CAppConfigData.h"
#include "frontend/TrackFormatText.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/ListControl.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

QString LengthText(double seconds)
{
    // Rounds to whole seconds first, so the carry is right: 59.6 gives "1:00", and 3725.4 gives h
    // 1, m 2, s 5, shown as "1:02:05". Negative lengths count as 0.
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace

CDlgProperty::CDlgProperty(QWidget* parent, IListControl* list) : QDialog(parent), list_(list)
{
    setModal(false);
    setWindowTitle(QStringLiteral("Properties"));
    SetTitleFromTable(this, 134);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto addEdit = [&](QLabel* label) {
        auto* edit = new QLineEdit(this);
        // Read-only rather than disabled, so the text can still be selected and copied.
        edit->setReadOnly(true);
        edit->setMinimumWidth(420);
        form->addRow(label, edit);
        return edit;
    };
    auto addRow = [&](std::uint32_t id, const char* fallback) {
        auto* label = new QLabel(QString::fromLatin1(fallback), this);
        // The fallback label stays when the string table has no text for this id.
        SetTextFromTable(label, id);
        return addEdit(label);
    };
    auto addOwnRow = [&](const char* text) {
        return addEdit(new QLabel(QString::fromLatin1(text), this));
    };
    fileName_ = addRow(1044, "Filename");
    title_ = addRow(1045, "Title");
    artist_ = addRow(1046, "Artist");
    album_ = addOwnRow("Album");
    trackNumber_ = addOwnRow("Track number");
    path_ = addOwnRow("Path");
    format_ = addOwnRow("Format");
    length_ = addOwnRow("Length");
    bitrate_ = addOwnRow("Average bitrate");
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetTextFromTable(buttons->button(QDialogButtonBox::Ok), 236);
    connect(buttons, &QDialogButtonBox::accepted, this, &QWidget::hide);
    layout->addWidget(buttons);
}

QString CDlgProperty::BitrateText(qint64 bytes, double seconds)
{
    // Written as a negation so that a NaN length is turned away too.
    if (bytes <= 0 || !(seconds > 0))
        return {};
    // 30,000,000 bytes over 240 seconds is 1,000,000 bits per second, shown as "1000 kbps". All
    // bytes of the file count, tags included.
    return QStringLiteral("%1 kbps").arg(std::llround(bytes * 8.0 / seconds / 1000.0));
}

void CDlgProperty::SetTrack()
{
    TkTrackProperties properties;
    const bool one = TkGetTrackProperties(true, &properties) == kTkOk;
    // Drops whatever a failed call left behind, so the three fields below become empty.
    if (!one)
        properties = {};
    fileName_->setText(QString::fromStdU16String(properties.fileName));
    title_->setText(QString::fromStdU16String(properties.title));
    artist_->setText(QString::fromStdU16String(properties.artist));
    TrackInfo track;
    bool found = false;
    bool wholeFile = true;
    const std::shared_ptr<CPlaylistCtrl> playlist = TkGetPlaylist();
    if (one && list_ != nullptr && playlist && list_->GetSelectedCount() == 1) {
        // The selected row is used directly as the playlist index, so the list must show the
        // tracks in playlist order.
        const std::int32_t row = list_->GetNextSelected(-1);
        found = (*playlist)->GetTrack(row, track) == 0;
        // A file that holds more tracks of the list (an image with its cue
        // sheet) has no bitrate of one track.
        TrackInfo other;
        // Any other row with the same path clears wholeFile, because the file's size then no
        // longer belongs to this row alone.
        for (std::int32_t i = 0; found && i < (*playlist)->GetCount(); ++i)
            if (i != row && (*playlist)->GetTrack(i, other) == 0 && other.path == track.path)
                wholeFile = false;
    }
    ShowDetails(found ? &track : nullptr, properties.seconds, wholeFile);
}

void CDlgProperty::ShowDetails(const TrackInfo* track, double seconds, bool wholeFile)
{
    // Cleared first, so a field skipped below cannot show the previous track's value.
    for (QLineEdit* edit : {path_, format_, length_, bitrate_, album_, trackNumber_})
        edit->clear();
    if (track == nullptr)
        return;
    IAppConfigHolder* holder = AppConfigHolder();
    // Decode mode 0 is used when there is no holder or no configuration.
    const std::int32_t decodeMode =
        holder != nullptr && holder->GetConfig() ? holder->GetConfig()->DecodeMode.value : 0;
    const QString path = QString::fromStdU16String(track->path);
    path_->setText(path);
    // setText() leaves the cursor at the end; moving it shows the start of a long path.
    path_->setCursorPosition(0);
    format_->setText(QString::fromStdString(HeardFormatText(*track, decodeMode)));
    length_->setText(LengthText(seconds));
    const QFileInfo file(path);
    // A path that is not a regular file has no size to divide, so the bitrate stays empty.
    if (wholeFile && file.isFile())
        bitrate_->setText(BitrateText(file.size(), seconds));
    album_->setText(QString::fromStdU16String(track->album));
    if (track->trackNumber > 0)
        trackNumber_->setText(QString::number(track->trackNumber));
}

}  // namespace velmar
