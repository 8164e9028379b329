/*
 * Builds the menu bar and turns each activation, by mouse or key, into the command signal with the
 * item's id. The constructor registers its actions in actions_, and later steps find them there:
 * shortcuts are attached, then Relabel swaps the built-in texts for those of the string table.
 * Because a lookup returns null for an id not yet added, items come before shortcuts and Relabel
 * comes last.
 */
#include "app/CMainMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include "app/resources/AppStringIds.h"
#include "app/resources/StringTable.h"

namespace velmar {

CMainMenu::CMainMenu(QMenuBar* bar) : QObject(bar), bar_(bar)
{
    top_[0] = bar->addMenu(QStringLiteral("&File"));
    // The part after the tab is dropped by Add; the working key is the shortcut set further down.
    Add(top_[0], kCmdOpen, "&Open...\tCtrl+O");
    Add(top_[0], kCmdOpenAudioCd, "Open audio &CD...");
    top_[0]->addSeparator();
    Add(top_[0], kCmdAddFiles, "&Add files...");
    Add(top_[0], kCmdAddFolder, "Add &folder...");
    Add(top_[0], kCmdRemoveFiles, "&Remove files");
    top_[0]->addSeparator();
    Add(top_[0], kCmdNewPlaylist, "&New playlist\tCtrl+N");
    Add(top_[0], kCmdLoadPlaylist, "&Load playlist...");
    Add(top_[0], kCmdSavePlaylist, "&Save playlist...");
    top_[0]->addSeparator();
    Add(top_[0], kCmdExit, "&Exit");

    top_[1] = bar->addMenu(QStringLiteral("&Playback"));
    // Checkable but in no group: Qt flips only the mark of the item clicked, so nothing in this
    // class keeps Stop, Pause and Play exclusive.
    Add(top_[1], kCmdStop, "Stop", true);
    Add(top_[1], kCmdPause, "Pause", true);
    Add(top_[1], kCmdPlay, "Play", true);
    Add(top_[1], kCmdPrevious, "Previous");
    Add(top_[1], kCmdNext, "Next");
    top_[1]->addSeparator();
    Add(top_[1], kCmdShuffle, "Shuffle (playlist)", true);
    // Position 7 of the Playback menu.
    order_ = top_[1]->addMenu(QStringLiteral("Order"));
    // A QActionGroup is exclusive by default, so checking one order mode clears the other two;
    // none is checked here at the start.
    auto* group = new QActionGroup(this);
    for (auto [id, text] : {std::pair{kCmdOrderDefault, "Default"},
                            std::pair{kCmdRepeatPlaylist, "Repeat (playlist)"},
                            std::pair{kCmdRepeatTitle, "Repeat (title)"}})
        group->addAction(Add(order_, id, text, true));

    top_[2] = bar->addMenu(QStringLiteral("&Configure"));
    Add(top_[2], kCmdDevice, "&Device");
    top_[3] = bar->addMenu(QStringLiteral("&Help"));
    Add(top_[3], kCmdAbout, "&About");

    // The accelerators work without opening a menu.
    Action(kCmdNewPlaylist)->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    Action(kCmdOpen)->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    Action(kCmdAddFolder)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    Action(kCmdStop)->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    Action(kCmdPrevious)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Left")));
    Action(kCmdNext)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Right")));
    // Shown beside the items whose command they also reach; taken by the list
    // (Delete) or by a key-only command (Space).
    shownKeys_.insert(kCmdRemoveFiles,
                      QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText));
    // Not a real shortcut: kCmdPlayPause owns Space in this window, and a second action with the
    // same key would be ambiguous, in which case Qt triggers neither.
    shownKeys_.insert(kCmdPause, QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText));
    for (QAction* a : actions_)
        a->setShortcutContext(Qt::WindowShortcut);
    AddKeys(kCmdPlayPause,
            {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_MediaTogglePlayPause)});
    AddKeys(kCmdPlaySelectedRow, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    AddKeys(kCmdSeekBack, {QKeySequence(Qt::ShiftModifier | Qt::Key_Left)});
    AddKeys(kCmdSeekForward, {QKeySequence(Qt::ShiftModifier | Qt::Key_Right)});
    // An action without text, put on the bar because a shortcut works only once its action belongs
    // to a widget. Its id differs from that of the Save playlist item, so a receiver can tell the
    // two apart.
    auto* save = new QAction(bar);
    save->setData(kCmdDocumentSave);
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    bar->addAction(save);
    connect(save, &QAction::triggered, this, [this] { emit command(kCmdDocumentSave); });
    actions_.insert(kCmdDocumentSave, save);
    Relabel();
}

// Returns the new item so the caller can group it. Adding an id twice would leave only the later
// action reachable through Action().
QAction* CMainMenu::Add(QMenu* menu, int id, const char* text, bool checkable)
{
    QString label = QString::fromUtf8(text);
    label = label.section(QLatin1Char('\t'), 0, 0);
    QAction* action = menu->addAction(label);
    action->setData(id);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
    actions_.insert(id, action);
    return action;
}

void CMainMenu::AddKeys(int id, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(bar_);
    action->setData(id);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    bar_->addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
    actions_.insert(id, action);
}

QMenu* CMainMenu::TopLevel(int position) const
{
    return position >= 0 && position < 4 ? top_[position] : nullptr;
}

// Each text is its own fallback, so a missing string leaves the label as it is. The method can run
// again: a shown key is cut off at the tab before it is added, so a Pause item that already shows
// Space does not get it twice.
void CMainMenu::Relabel()
{
    // String ids 208 to 211 follow the order of top_: position 2, Configure, takes 210.
    for (int position = 0; position < 4; ++position)
        top_[position]->setTitle(
            AppStringOr(static_cast<std::uint32_t>(208 + position), top_[position]->title()));
    order_->setTitle(AppStringOr(212, order_->title()));
    static constexpr std::pair<int, std::uint32_t> kLabels[] = {
        {kCmdOpen, 213},         {kCmdOpenAudioCd, 214},  {kCmdAddFiles, 216},
        {kCmdRemoveFiles, 217},  {kCmdNewPlaylist, 218},  {kCmdLoadPlaylist, 219},
        {kCmdSavePlaylist, 220}, {kCmdExit, 221},         {kCmdStop, 222},
        {kCmdPause, 223},        {kCmdPlay, 224},         {kCmdPrevious, 225},
        {kCmdNext, 226},         {kCmdShuffle, 227},      {kCmdDevice, 228},
        {kCmdAbout, 229},        {kCmdOrderDefault, 230}, {kCmdRepeatPlaylist, 231},
        {kCmdRepeatTitle, 232},
    };
    for (auto [id, string] : kLabels)
        if (QAction* action = Action(id))
            action->setText(AppStringOr(string, action->text()));
    if (QAction* folder = Action(kCmdAddFolder))
        folder->setText(AppStringOr(kIdsAddFolder, folder->text()));
    // A tab puts the key text in the menu's shortcut column.
    for (auto it = shownKeys_.cbegin(); it != shownKeys_.cend(); ++it)
        if (QAction* action = Action(it.key()))
            action->setText(action->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') +
                            it.value());
}

QString CMainMenu::ToolTip(int id) const
{
    const QAction* action = Action(id);
    if (action == nullptr)
        return {};
    QString label = action->text().section(QLatin1Char('\t'), 0, 0);
    // Drops single ampersands and keeps one of a doubled pair: "&Stop" gives "Stop", "A && B"
    // gives "A & B".
    label.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // shownKeys_ is asked first because its items have no shortcut of their own, so the fallback
    // below would find nothing for them.
    QString key = shownKeys_.value(id);
    if (key.isEmpty())
        key = action->shortcut().toString(QKeySequence::NativeText);
    return key.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, key);
}

}  // namespace velmar
