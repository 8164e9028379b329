#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmar {

// Turns SIGTERM and SIGINT (a session that ends, a Ctrl+C) into a Qt signal
// on the GUI thread, so the program closes its window and ends the toolkit
// as on a normal exit. The handler only writes one byte to a pipe; nothing
// else runs in signal context. One object per process.
class CQuitSignals : public QObject {
    Q_OBJECT
public:
    explicit CQuitSignals(QObject* parent = nullptr);
    ~CQuitSignals() override;
    bool Installed() const { return notifier_ != nullptr; }

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace velmar
