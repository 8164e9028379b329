/*
 * Measures how long the GUI event loop stays busy and logs when painting, key handling and title
 * changes happen. An event filter on the application notes what occurred, mostly as pending flags,
 * and AboutToBlock writes the pending lines once the loop has run out of work. The dispatcher's
 * awake signal and the first filtered event both open a busy span, and aboutToBlock closes it. The
 * probe belongs to the application object, and its destructor writes the last line.
 */
#include "app/CEventLoopProbe.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cstdarg>

namespace velmar {

namespace {

// Shorter spans are not logged as busy lines, but they still count towards the longest-span
// figures.
constexpr std::int64_t kBusyLoggedNs = 2'000'000;

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Returns -1 when the value can't be read. The second field of statm is the resident size in
// pages: with 4096-byte pages, 2500 pages give 2500 * 4 = 10000 KiB.
long ResidentKiB()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr)
        return -1;
    long pages = 0;
    long resident = -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

void CEventLoopProbe::StartFromEnvironment()
{
    const QByteArray path = qgetenv("VELMAR_FRAME_LOG");
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Both the dispatcher and the application object are needed below, so without either of them,
    // or without a path, the probe stays off silently.
    if (path.isEmpty() || dispatcher == nullptr || qApp == nullptr)
        return;
    // Appended, never truncated through a link: the file is the caller's.
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // On success the stream owns the descriptor and fclose closes it too; only on failure must it
    // be closed by hand.
    std::FILE* log = fdopen(fd, "a");
    if (log == nullptr) {
        close(fd);
        return;
    }
    // Without a buffer, each line reaches the file at once, so another process can follow it while
    // the program runs.
    setvbuf(log, nullptr, _IONBF, 0);
    auto* probe = new CEventLoopProbe(log);
    probe->setParent(qApp);
    // The probe is also the context object of both connections, so they end with it and the
    // lambdas can't run on a deleted probe.
    connect(dispatcher, &QAbstractEventDispatcher::awake, probe, [probe] { probe->Awake(); });
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, probe,
            [probe] { probe->AboutToBlock(); });
    qApp->installEventFilter(probe);
}

CEventLoopProbe::CEventLoopProbe(std::FILE* log) : log_(log) {}

CEventLoopProbe::~CEventLoopProbe()
{
    // The longest span is kept in nanoseconds and written in microseconds. The line must go out
    // before the stream is closed.
    Write("end %lld %lld\n", static_cast<long long>(NowNs()),
          static_cast<long long>(longestNs_ / 1000));
    std::fclose(log_);
}

void CEventLoopProbe::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(log_, format, args);
    va_end(args);
}

void CEventLoopProbe::Awake()
{
    // Called for every filtered event, but only the first call after a block counts; -1 means that
    // no span is open.
    if (awakeAt_ < 0)
        awakeAt_ = NowNs();
}

void CEventLoopProbe::AboutToBlock()
{
    // One reading serves all lines written in this pass, so a window line and a rows line from the
    // same turn carry the same time.
    const std::int64_t now = NowNs();
    if (awakeAt_ >= 0) {
        // Waking at 5000000 and blocking at 8500000 makes a span of 3500000 ns, logged as "busy
        // 5000000 3500".
        const std::int64_t span = now - awakeAt_;
        longestNs_ = std::max(longestNs_, span);
        longestSinceIdleNs_ = std::max(longestSinceIdleNs_, span);
        if (span >= kBusyLoggedNs)
            Write("busy %lld %lld\n", static_cast<long long>(awakeAt_),
                  static_cast<long long>(span / 1000));
    }
    awakeAt_ = -1;
    if (windowPending_) {
        windowPending_ = false;
        Write("window %lld\n", static_cast<long long>(now));
    }
    if (rowsPending_ >= 0) {
        Write("rows %lld %d %s\n", static_cast<long long>(now), rowsPending_,
              rowsPlace_.toUtf8().constData());
        // What was logged is remembered, so that repainting an unchanged list writes no further
        // line.
        rowsLogged_ = rowsPending_;
        rowsPlaceLogged_ = rowsPlace_;
        rowsPending_ = -1;
    }
    // This comes after the span above was added to the maximum, so the turn that handled the key
    // is included. The maximum then starts again from zero for the next key.
    if (keyPending_) {
        keyPending_ = false;
        Write("idle %lld %lld\n", static_cast<long long>(now),
              static_cast<long long>(longestSinceIdleNs_ / 1000));
        longestSinceIdleNs_ = 0;
    }
}

bool CEventLoopProbe::eventFilter(QObject* watched, QEvent* event)
{
    // The glib dispatcher says only when it may block; the first event
    // delivered after that is where the loop woke up.
    Awake();
    switch (event->type()) {
        case QEvent::Paint: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget == nullptr)
                break;
            // Only the first paint of a top-level window is noted; windowPainted_ is never reset,
            // so the log holds at most one window line.
            if (!windowPainted_ && widget->isWindow()) {
                windowPainted_ = true;
                windowPending_ = true;
            }
            // A table's headers are item views over the same model: not rows.
            auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
            // An item view paints on its viewport, a child widget, so the view is found as the
            // parent of the painted widget. Comparing with viewport() leaves out its other
            // children, such as the scroll bars.
            if (view != nullptr && qobject_cast<QHeaderView*>(view) == nullptr &&
                view->viewport() == widget && view->model() != nullptr) {
                const int rows = view->model()->rowCount();
                // An empty list is not reported, so the first rows line means that there is
                // content on the screen.
                if (rows > 0) {
                    const QWidget* bar = view->verticalScrollBar();
                    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
                    const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
                    rowsPlace_ = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                     .arg(area.x())
                                     .arg(area.y())
                                     .arg(area.width())
                                     .arg(area.height())
                                     .arg(barArea.x())
                                     .arg(barArea.y())
                                     .arg(barArea.width())
                                     .arg(barArea.height());
                    // Several paints before the loop blocks share one pending slot, so they give a
                    // single rows line.
                    if (rows != rowsLogged_ || rowsPlace_ != rowsPlaceLogged_)
                        rowsPending_ = rows;
                }
            }
            break;
        }
        case QEvent::KeyPress: {
            // Delivered to the focus widget and then up its parents: log it once.
            auto* key = static_cast<QKeyEvent*>(event);
            // Non-widget receivers, such as the native window object, are skipped. The same press
            // passed on to a parent has the same timestamp and key, while a repeated press has a
            // new timestamp and is logged again.
            if (watched->isWidgetType() &&
                (key->timestamp() != lastKeyStamp_ || key->key() != lastKey_)) {
                lastKeyStamp_ = key->timestamp();
                lastKey_ = key->key();
                Write("key %lld %d\n", static_cast<long long>(NowNs()), key->key());
                keyPending_ = true;
            }
            break;
        }
        case QEvent::WindowTitleChange: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->isWindow())
                Write("title %lld %ld %s\n", static_cast<long long>(NowNs()), ResidentKiB(),
                      widget->windowTitle().toUtf8().constData());
            break;
        }
        default:
            break;
    }
    // The base class returns false, so the event goes on to its receiver and the probe swallows
    // nothing.
    return QObject::eventFilter(watched, event);
}

}  // namespace velmar
