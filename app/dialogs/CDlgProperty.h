#pragma once

#include <QDialog>
#include <QLineEdit>

namespace velmar {

class IListControl;
struct TrackInfo;

// Properties of the selected track, read-only: file name, title and artist,
// and with the list given, the full path, the format as heard (type, rate and
// bit depth or DSD rate, transport, channels), length, average bitrate and
// the other tags. Modeless and kept alive by the view; OK only hides it.
// User-interface thread.
class CDlgProperty : public QDialog {
    Q_OBJECT
public:
    // list: the playlist's rows, for the selected row's track (may be null).
    explicit CDlgProperty(QWidget* parent, IListControl* list = nullptr);

    // Shows the selected track's values (empty when not exactly one row is selected).
    void SetTrack();

    QLineEdit* FileName() const { return fileName_; }
    QLineEdit* Title() const { return title_; }
    QLineEdit* Artist() const { return artist_; }
    QLineEdit* Path() const { return path_; }
    QLineEdit* Format() const { return format_; }
    QLineEdit* Length() const { return length_; }
    QLineEdit* Bitrate() const { return bitrate_; }
    QLineEdit* Album() const { return album_; }
    QLineEdit* TrackNumber() const { return trackNumber_; }

    // "1234 kbps" from the bytes of a file and its seconds; empty when
    // either is 0. Pure.
    static QString BitrateText(qint64 bytes, double seconds);

private:
    void ShowDetails(const TrackInfo* track, double seconds, bool wholeFile);

    IListControl* list_;
    QLineEdit* fileName_;
    QLineEdit* title_;
    QLineEdit* artist_;
    QLineEdit* path_;
    QLineEdit* format_;
    QLineEdit* length_;
    QLineEdit* bitrate_;
    QLineEdit* album_;
    QLineEdit* trackNumber_;
};

}  // namespace velmar
