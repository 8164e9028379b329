#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace velmar {

class CEngineBridge;
class CHeadlessPlaylist;

// The main window: a fixed-size frame (no resizing, no maximise) whose title
// the program sets itself. It starts the toolkit when it is initialised and
// ends it when it closes. It receives the other instances' file lists
// (copy-data, then message 0x8080 posted to itself) and hands them to the
// toolkit. User-interface thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The face the view fills (client pixels).
    static constexpr int kFaceWidth = 648;
    static constexpr int kFaceHeight = 533;

    explicit CMainFrame(CEngineBridge* bridge, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // TkInitialize with the bridge and the playlist; false when it fails.
    bool InitializeToolkit();
    bool ToolkitInitialized() const { return initialized_; }

    // The copy-data message: a dwData other than 0 is ignored; cbData / 2
    // units are taken, so an odd last byte is dropped.
    void OnCopyData(std::uint64_t dwData, const QByteArray& payload);
    // Brings the window to the front (a second start without files).
    void BringToFront();

signals:
    // After the paths of one message went to the toolkit.
    void filesReceived(const QStringList& paths, int tracksAdded);
    void broughtToFront();
    void toolkitTerminated();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Terminate();

    CEngineBridge* bridge_;
    std::unique_ptr<CHeadlessPlaylist> playlist_;
    bool initialized_ = false;
};

}  // namespace velmar
