#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace velmar {

// Command ids of the main and context menus.
enum MenuCommand : int {
    kCmdOpen = 57601,
    kCmdOpenAudioCd = 32786,
    kCmdAddFiles = 32787,
    kCmdRemoveFiles = 32798,
    kCmdNewPlaylist = 32788,
    kCmdLoadPlaylist = 32789,
    kCmdSavePlaylist = 32790,
    kCmdExit = 57665,
    kCmdStop = 32791,
    kCmdPause = 32792,
    kCmdPlay = 32793,
    kCmdPrevious = 32794,
    kCmdNext = 32795,
    kCmdShuffle = 32796,
    kCmdOrderDefault = 32799,
    kCmdRepeatPlaylist = 32812,
    kCmdRepeatTitle = 32813,
    kCmdDevice = 32778,
    kCmdAbout = 57664,
    kCmdContextPlay = 32816,
    kCmdContextProperties = 32805,
    kCmdDocumentSave = 57603,
    // Our own commands.
    kCmdAddFolder = 32830,
    kCmdPlayPause = 32831,        // Space: play when stopped, else pause or resume
    kCmdPlaySelectedRow = 32832,  // Enter
    kCmdSeekBack = 32833,         // 10 s back
    kCmdSeekForward = 32834,      // 10 s on
};

// Seconds a seek key moves.
inline constexpr int kSeekKeySeconds = 10;

// The main menu: File, Playback (with the Order submenu), Configure and Help,
// built with the menu's own texts and then relabelled from the string table.
// Each action carries its command id as data; triggering one emits command().
// The keys: menu items show their shortcuts; Space, Enter and Shift+Left/Right
// are window-wide commands without an item. GUI thread only.
class CMainMenu : public QObject {
    Q_OBJECT
public:
    explicit CMainMenu(QMenuBar* bar);

    QAction* Action(int id) const { return actions_.value(id); }
    // Top-level popups by position (0 File .. 3 Help) and the Order submenu.
    QMenu* TopLevel(int position) const;
    QMenu* Order() const { return order_; }
    // Takes every text from the string table; a missing string keeps the text.
    void Relabel();
    // The item's label without its mnemonic, with the key that reaches it:
    // "Stop (Ctrl+.)". Empty for an unknown command.
    QString ToolTip(int id) const;

signals:
    void command(int id);

private:
    QAction* Add(QMenu* menu, int id, const char* text, bool checkable = false);
    // A command with keys only (the window's, no menu item).
    void AddKeys(int id, const QList<QKeySequence>& keys);
    // Texts of keys that a menu item shows but does not own (the list or a
    // key-only command takes them), after the item's label.
    QHash<int, QString> shownKeys_;

    QMenuBar* bar_;
    QMenu* top_[4] = {};
    QMenu* order_ = nullptr;
    QHash<int, QAction*> actions_;
};

}  // namespace velmar
