#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <cstdio>

namespace velmar {

// A measuring aid for benchmarks, off unless VELMAR_FRAME_LOG names a file:
// writes to that file, one line each, with CLOCK_MONOTONIC nanoseconds so an
// outside driver can put them beside its own clock:
//   busy T US        the event loop was busy for US microseconds from T: from
//                    the first event after it last could block to the next
//                    time it could; only spans of 2 ms or more
//   window T         the first time a top-level window finished painting
//   rows T N X Y W H SX SY SW SH
//                    a list view finished painting with N rows; its
//                    viewport's and its vertical scroll bar's rectangles on
//                    the screen (again when one of them changes)
//   key T K          a key press K (Qt::Key) reached a widget
//   idle T US        the loop could block after the last logged key was
//                    handled; the longest busy span since the last idle line
//   title T RSSKB S  a top-level window's title became S; resident KiB then
//   end T BUSYUS     at exit, the longest busy span seen
// Every paint is finished when the loop next blocks, so "window" and "rows"
// are stamped there. Lines are written unbuffered, in the GUI thread only.
class CEventLoopProbe : public QObject {
    Q_OBJECT
public:
    // Starts the probe when the environment asks for it (after QApplication).
    static void StartFromEnvironment();
    ~CEventLoopProbe() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CEventLoopProbe(std::FILE* log);
    void Awake();
    void AboutToBlock();
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::FILE* log_;
    std::int64_t awakeAt_ = -1;
    std::int64_t longestNs_ = 0;
    std::int64_t longestSinceIdleNs_ = 0;
    bool windowPainted_ = false;
    bool windowPending_ = false;
    bool keyPending_ = false;
    unsigned long lastKeyStamp_ = 0;
    int lastKey_ = 0;
    int rowsPending_ = -1;
    QString rowsPlace_;
    QString rowsPlaceLogged_;
    int rowsLogged_ = -1;
};

}  // namespace velmar
