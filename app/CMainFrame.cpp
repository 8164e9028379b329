#include "app/CMainFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <span>

#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/engine/CEngineBridge.h"
#include "app/playlist/CHeadlessPlaylist.h"
#include "app/resources/AppStringIds.h"
#include "app/resources/StringTable.h"
#include "platform/InstanceMessage.h"
#include "toolkit/Toolkit.h"

namespace velmar {

CMainFrame::CMainFrame(CEngineBridge* bridge, QWidget* parent)
    : QMainWindow(parent), bridge_(bridge), playlist_(std::make_unique<CHeadlessPlaylist>())
{
    setObjectName(AppStringOr(kIdsMainWindowClass, QStringLiteral("VELMAR-AudioPlayer")));
    setWindowTitle(AppStringOr(kIdsAppTitle, QStringLiteral("VELMAR-AudioPlayer")));
    // Fixed size, no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* face = new QWidget(this);
    face->setObjectName(QStringLiteral("face"));
    face->setFixedSize(kFaceWidth, kFaceHeight);
    setCentralWidget(face);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

CMainFrame::~CMainFrame()
{
    Terminate();
}

bool CMainFrame::InitializeToolkit()
{
    if (initialized_)
        return true;
    TkInitParams params;
    params.callback = bridge_;
    params.listWindow = playlist_.get();
    params.playlistView = playlist_.get();
    params.viewWindow = this;
    const std::int32_t result = TkInitialize(&params);
    // A player thread that did not start still leaves the toolkit set up.
    initialized_ = result == kTkOk || result == kTkNotPossible;
    return result == kTkOk;
}

void CMainFrame::Terminate()
{
    if (!initialized_)
        return;
    if (bridge_ != nullptr)
        bridge_->NoteTerminate();
    TkTerminate();
    initialized_ = false;
    emit toolkitTerminated();
}

void CMainFrame::OnCopyData(std::uint64_t dwData, const QByteArray& payload)
{
    if (dwData != kCopyDataFiles)
        return;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(payload.constData()),
        static_cast<std::size_t>(payload.size()));
    const std::u16string text = DecodeInstanceText(bytes);
    // Posted, so the sender is answered before the playlist work starts.
    QCoreApplication::postEvent(
        this, new CAppMessageEvent(kAppMsgFileList, 0, 0, QString::fromStdU16String(text)));
}

void CMainFrame::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    emit broughtToFront();
}

bool CMainFrame::event(QEvent* event)
{
    const auto message = static_cast<std::uint32_t>(event->type());
    switch (message) {
        case kAppMsgFileList: {
            const auto* m = static_cast<CAppMessageEvent*>(event);
            std::vector<std::u16string> paths = SplitInstancePaths(m->Text().toStdU16String());
            std::int32_t added = 0;
            TkAddFileList(paths, &added);
            QStringList list;
            for (const std::u16string& p : paths)
                list << QString::fromStdU16String(p);
            emit filesReceived(list, added);
            return true;
        }
        case kAppMsgLoading:
        case kAppMsgTotalTime:
        case kAppMsgElapsed:
        case kAppMsgReserved:
            // Shown by the face once it exists.
            return true;
        default:
            return QMainWindow::event(event);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    Terminate();
    event->accept();
}

}  // namespace velmar
