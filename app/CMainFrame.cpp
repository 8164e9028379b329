#include "app/CMainFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <span>

#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/CMainMenu.h"
#include "app/controls/CCustomButton.h"
#include "app/controls/CLcdDisplayAreaCtrl.h"
#include "app/dialogs/CDlgErrorNotify.h"
#include "app/engine/CEngineBridge.h"
#include "app/playlist/CSessionList.h"
#include "app/playlist/CSessionWriter.h"
#include "app/playlist/PathLists.h"
#include "app/resources/AppStringIds.h"
#include "app/resources/StringTable.h"
#include "app/settings/IAppConfigHolder.h"
#include "app/view/CVQTDSDPlayerView.h"
#include "app/view/TimeText.h"
#include "core/AppErrorManager.h"
#include "frontend/CAppConfigData.h"
#include "frontend/CAppProfile.h"
#include "platform/AppFolders.h"
#include "platform/InstanceMessage.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/Toolkit.h"

namespace velmar {

CMainFrame::CMainFrame(CEngineBridge* bridge, QWidget* parent)
    : QMainWindow(parent), bridge_(bridge)
{
    setObjectName(AppStringOr(kIdsMainWindowClass, QStringLiteral("VELMAR-AudioPlayer")));
    setWindowTitle(AppStringOr(kIdsAppTitle, QStringLiteral("VELMAR-AudioPlayer")));
    // No maximise button: the face has one width.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    view_ = new CVQTDSDPlayerView(bridge, this, this);
    setCentralWidget(view_);
    menu_ = new CMainMenu(menuBar());
    connect(menu_, &CMainMenu::command, view_, &CVQTDSDPlayerView::OnCommand);
    // The transport buttons say what they do and which key does the same.
    for (int id : {kCmdStop, kCmdPlay, kCmdPause, kCmdPrevious, kCmdNext})
        if (QAbstractButton* button = view_->Button(id))
            button->setToolTip(menu_->ToolTip(id));
    connect(view_, &CVQTDSDPlayerView::pathsGiven, this,
            [this](const QStringList& paths) { AddPaths(paths); });
    connect(menu_->TopLevel(0), &QMenu::aboutToShow, this, &CMainFrame::UpdateRemoveFiles);
    if (bridge_ != nullptr)
        connect(bridge_, &CEngineBridge::playlistChanged, this, &CMainFrame::ScheduleSessionSave);
    // The width is the face's; the height follows the user, from the face's
    // own height up (the view's limits).
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    setMaximumWidth(CVQTDSDPlayerView::kWidth);  // the central view fills the frame's width
}

void CMainFrame::UpdateRemoveFiles()
{
    if (QAction* remove = menu_->Action(kCmdRemoveFiles))
        remove->setEnabled(TkHasSelection() != 0);
}

void CMainFrame::CloseForSession()
{
    closeConfirmed_ = true;
    sessionEnding_ = true;
    close();
}

CMainFrame::~CMainFrame()
{
    // Covers a frame that is destroyed without a close; after a normal close this does nothing.
    Terminate();
}

bool CMainFrame::InitializeToolkit()
{
    if (initialized_)
        return true;
    TkInitParams params;
    params.callback = bridge_;
    params.listWindow = view_->ListControl();
    params.playlistView = view_->PlaylistViewCtrl();
    params.viewWindow = view_;
    const std::int32_t result = TkInitialize(&params);
    // A player thread that did not start still leaves the toolkit set up.
    initialized_ = result == kTkOk || result == kTkNotPossible;
    // InitialUpdate() runs only on a toolkit that is set up, and only on the first successful
    // call, as later calls return at the top.
    if (initialized_)
        view_->InitialUpdate(menu_);
    // With kTkNotPossible the caller gets false although ToolkitInitialized() is true, and
    // Terminate() will still end the toolkit.
    return result == kTkOk;
}

void CMainFrame::Terminate(bool announce)
{
    if (!initialized_)
        return;
    if (bridge_ != nullptr)
        bridge_->NoteTerminate();
    TkTerminate();
    initialized_ = false;
    if (announce)
        emit toolkitTerminated();
}

void CMainFrame::OnCopyData(std::uint64_t dwData, const QByteArray& payload)
{
    if (dwData != kCopyDataFiles && dwData != kCopyDataFileList)
        return;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(payload.constData()),
        static_cast<std::size_t>(payload.size()));
    const std::u16string text = DecodeInstanceText(bytes);
    // Posted, so the sender is answered before the playlist work starts.
    const std::intptr_t kind = dwData == kCopyDataFileList ? kFileListNulSeparated : 0;
    QCoreApplication::postEvent(
        this, new CAppMessageEvent(kAppMsgFileList, kind, 0, QString::fromStdU16String(text)));
}

void CMainFrame::OpenAtStart(const QStringList& files)
{
    if (!session_)
        session_ = std::make_unique<CSessionList>(QString::fromStdString(DataFolder().string()));
    if (files.isEmpty()) {
        if (const std::optional<CSessionList::State> state = session_->Restore())
            view_->RestoreSession(state->selectedRow, state->playingRow, state->seconds);
        return;
    }
    const bool onePlaylist =
        files.size() == 1 && TkIsPlaylistFile(files.first().toStdU16String()) != 0;
    std::intptr_t kind = kFileListNulSeparated;
    if (onePlaylist)
        kind |= kFileListAsLoaded;
    QCoreApplication::postEvent(
        this, new CAppMessageEvent(kAppMsgFileList, kind, 0,
                                   QString::fromStdU16String(JoinPathList(files))));
}

int CMainFrame::AddPaths(const QStringList& paths, bool asLoaded)
{
    // One call for all runs: an image and its cue sheet given apart are still
    // one selection, listed through the sheet.
    std::int32_t total = 0;
    TkAddFileGroups(OrderKeepingRuns(ExpandFolders(paths)), &total);
    if (asLoaded)
        if (std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist())
            (*list)->SetModified(false);
    emit filesReceived(paths, total);
    return total;
}

void CMainFrame::ScheduleSessionSave()
{
    if (!session_ || sessionPending_)
        return;
    // Once after a burst of changes, on a later turn of the event loop than
    // the change: taking a long list's copy is then a frame of its own.
    sessionPending_ = true;
    QTimer::singleShot(0, this, [this] {
        sessionPending_ = false;
        SaveSession(true);
    });
}

void CMainFrame::SaveSession(bool inBackground)
{
    if (!session_ || !initialized_ || view_->CdMode())
        return;
    CSessionList::State state;
    state.selectedRow = view_->ListControl()->GetNextSelected(-1);
    state.playingRow = view_->PlayingIndex();
    state.seconds = view_->PlayingIndex() >= 0 ? view_->TrackSeconds() : 0;
    if (std::shared_ptr<CPlaylistCtrl> list = TkGetPlaylist())
        state.modified = (*list)->IsModified();
    if (inBackground) {
        std::optional<CSessionList::Snapshot> snapshot = session_->Take(state);
        if (!snapshot)
            return;
        if (!sessionWriter_)
            sessionWriter_ = std::make_unique<CSessionWriter>(*session_, [this](QString error) {
                QMetaObject::invokeMethod(
                    this, [this, error] { ReportSessionFailure(error); }, Qt::QueuedConnection);
            });
        sessionWriter_->Submit(std::move(*snapshot));
        return;
    }
    // The last word: nothing written in the background may come after it.
    if (sessionWriter_)
        sessionWriter_->Flush();
    QString error;
    if (!session_->Save(state, &error))
        ReportSessionFailure(error);
}

void CMainFrame::ReportSessionFailure(const QString& error)
{
    if (sessionFailureShown_ || !session_)
        return;
    sessionFailureShown_ = true;
    AppErrorManager().ReportError(
        QStringLiteral("The playlist of this session could not be kept for the next start "
                       "(%1): %2")
            .arg(session_->ListPath(), error)
            .toStdU16String());
}

void CMainFrame::BringToFront()
{
    // Raising a minimised window does not restore it, so it is brought back to normal size first.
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
            QStringList list;
            if ((m->WParam() & kFileListNulSeparated) != 0) {
                list = SplitPathList(m->Text());
            } else {
                for (const std::u16string& p : SplitInstancePaths(m->Text().toStdU16String()))
                    list << QString::fromStdU16String(p);
            }
            AddPaths(list, (m->WParam() & kFileListAsLoaded) != 0);
            return true;
        }
        case kAppMsgLoading: {
            const auto percent = static_cast<CAppMessageEvent*>(event)->WParam();
            if (percent >= 0 && percent <= 100)
                view_->OnLoadingProgress(static_cast<int>(percent));
            return true;
        }
        case kAppMsgElapsed: {
            const auto s = static_cast<CAppMessageEvent*>(event)->WParam();
            const HoursMinutesSeconds t = SplitElapsed(static_cast<std::uint32_t>(s < 0 ? 0 : s));
            view_->Lcd()->SetTime(t.hours, t.minutes, t.seconds);
            return true;
        }
        case kAppMsgConfirmedClose:
            closeConfirmed_ = true;
            close();
            return true;
        case kAppMsgTotalTime:
        case kAppMsgReserved:
            return true;
        default:
            return QMainWindow::event(event);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Every close asks first (the title-bar button, Alt+F4), except after Exit,
    // which has asked already, and at the end of the session.
    if (!closeConfirmed_ && initialized_ && !view_->ConfirmDiscardPlaylist()) {
        event->ignore();
        return;
    }
    closeConfirmed_ = false;
    SaveSession();
    const bool wasRunning = initialized_;
    // Announced only after the last word: the quit it leads to would also end
    // the error window's own loop.
    Terminate(false);
    view_->SaveOnClose();
    TellSettingsNotKept();
    event->accept();
    if (wasRunning)
        emit toolkitTerminated();
}

void CMainFrame::TellSettingsNotKept()
{
    std::string error = AppProfile().LastWriteError();
    // Without a backend the settings folder could not be made at the start.
    IAppConfigHolder* holder = AppConfigHolder();
    if (error.empty() && holder != nullptr && holder->GetConfig() &&
        !holder->GetConfig()->Backend())
        error = "the folder cannot be made";
    if (error.empty() || settingsFailureShown_)
        return;
    settingsFailureShown_ = true;
    const QString text = QStringLiteral("The settings of this session could not be kept in %1: %2")
                             .arg(QString::fromStdString((ConfigFolder() / "config.ini").string()),
                                  QString::fromStdString(error));
    std::fprintf(stderr, "VELMAR-AudioPlayer: %s\n", text.toLocal8Bit().constData());
    // A session that ends does not wait for anyone to read it.
    if (sessionEnding_)
        return;
    CDlgErrorNotify dialog(this);
    dialog.Append(text);
    dialog.exec();
}

}  // namespace velmar
