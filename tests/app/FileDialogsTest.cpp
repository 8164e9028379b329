// The toolkit's file dialogs over QFileDialog, answered by the test.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "app/dialogs/CQtFileDialogs.h"
#include "app/dialogs/FileDialogFilter.h"

using namespace velmar;

namespace {

// Answers the next file dialog from the event loop: accepts it with the given
// names or rejects it. Keeps trying until the dialog is open; a fallback
// timer rejects whatever modal dialog is open, so no test can hang.
void AnswerNextDialog(QObject* context, QStringList names, bool accept)
{
    // The call under test blocks until its dialog closes, so the answer has to be armed before
    // that call and given from a timer. The timer belongs to the context object.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, names, accept] {
        // The cast gives null when no modal widget is open or when it is not a file dialog; the
        // next tick then tries again.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // Stopped before answering so that no second tick answers the same dialog, and deleted
        // later because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (!accept) {
            dialog->reject();
            return;
        }
        // Several names go into the one edit field, each in double quotes and separated by blanks,
        // so the dialog can tell them apart. A single name is entered as it is.
        QStringList quoted;
        for (const QString& n : names)
            quoted << (names.size() > 1 ? QLatin1Char('"') + n + QLatin1Char('"') : n);
        // Looked up by the object name that Qt's own, non-native file dialog gives its name field.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit != nullptr)
            edit->setText(quoted.join(u' '));
        // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    timer->start(20);
    QTimer::singleShot(60000, context, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
}

}  // namespace

// The dialog tests arm an answer first and then call CQtFileDialogs, which returns once the dialog
// is answered. Requests are filled in like the toolkit does it, with UTF-16 strings and filters
// divided by bars; the filter translation is also tested alone.
class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // A filter is a row of name and pattern pairs divided by bars, with semicolons between
    // patterns. "Playlist|*.ppl||" becomes "Playlist (*.ppl)".
    void filtersAreTranslated_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two") << QStringLiteral("All Music File|*.wav;*.mp3|WAVE File|*.wav||")
                             << QStringList{QStringLiteral("All Music File (*.wav *.mp3)"),
                                            QStringLiteral("WAVE File (*.wav)")};
        QTest::newRow("one") << QStringLiteral("Playlist|*.ppl||")
                             << QStringList{QStringLiteral("Playlist (*.ppl)")};
        QTest::newRow("empty") << QString() << QStringList{};
        // A name with an empty pattern part gives no entry at all.
        QTest::newRow("no patterns") << QStringLiteral("A||") << QStringList{};
        // Blanks around patterns are dropped, and a single closing bar is enough.
        QTest::newRow("blanks") << QStringLiteral("A| *.a ; *.b |")
                                << QStringList{QStringLiteral("A (*.a *.b)")};
    }
    void filtersAreTranslated()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(TranslateFileFilter(filter), expected);
    }

    void openManyReturnsTheChosenFiles()
    {
        QTemporaryDir dir;
        test::WriteWav(dir.filePath(QStringLiteral("a.wav")));
        test::WriteWav(dir.filePath(QStringLiteral("b.wav")));
        CQtFileDialogs dialogs;
        FileDialogRequest request;
        request.filter = u"WAVE File|*.wav||";
        request.title = u"Open";
        // The closing slash makes this a folder without a file name, so the bare names in the
        // answer are looked up there.
        request.initialName = (dir.path() + QStringLiteral("/")).toStdU16String();
        request.flags = kDlgAllowMultiSelect | kDlgFileMustExist;
        AnswerNextDialog(this, {QStringLiteral("a.wav"), QStringLiteral("b.wav")}, true);
        std::vector<std::u16string> paths;
        QVERIFY(dialogs.OpenMany(request, &paths));
        QStringList got;
        for (const auto& p : paths)
            got << QString::fromStdU16String(p);
        // The test does not depend on the order in which the dialog returns the files.
        got.sort();
        QCOMPARE(got, (QStringList{dir.filePath(QStringLiteral("a.wav")),
                                   dir.filePath(QStringLiteral("b.wav"))}));
    }

    // After a choice, the next dialog opens in that folder, at a size where
    // the columns can be read.
    void theNextDialogOpensInTheLastFolderAtAReadableSize()
    {
        QTemporaryDir dir;
        test::WriteWav(dir.filePath(QStringLiteral("a.wav")));
        CQtFileDialogs dialogs;
        FileDialogRequest request;
        request.filter = u"WAVE File|*.wav||";
        request.initialName = (dir.path() + QStringLiteral("/")).toStdU16String();
        AnswerNextDialog(this, {QStringLiteral("a.wav")}, true);
        std::u16string path;
        QVERIFY(dialogs.OpenOne(request, &path));
        QString folder;
        QSize size;
        auto* timer = new QTimer(this);
        // Folder and size must be read while the dialog is open. The locals captured by reference
        // stay valid because OpenOne() below returns only after the dialog closes.
        connect(timer, &QTimer::timeout, this, [&, timer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            timer->deleteLater();
            folder = dialog->directory().absolutePath();
            size = dialog->size();
            dialog->reject();
        });
        timer->start(20);
        // No initial name is set, so the folder can come only from the choice made before.
        FileDialogRequest next;
        next.filter = u"WAVE File|*.wav||";
        QVERIFY(!dialogs.OpenOne(next, &path));
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QVERIFY2(size.width() >= CQtFileDialogs::kReadableSize.width() &&
                     size.height() >= CQtFileDialogs::kReadableSize.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }

    void cancelAnswersFalse()
    {
        CQtFileDialogs dialogs;
        FileDialogRequest request;
        request.filter = u"Playlist|*.ppl||";
        AnswerNextDialog(this, {}, false);
        // A marker value: a cancelled dialog must leave the output string alone.
        std::u16string path = u"unchanged";
        QVERIFY(!dialogs.OpenOne(request, &path));
        QVERIFY(path == u"unchanged");
    }

    void saveAddsTheDefaultExtension()
    {
        QTemporaryDir dir;
        CQtFileDialogs dialogs;
        FileDialogRequest request;
        request.filter = u"Playlist|*.ppl||";
        request.defaultExtension = u"ppl";
        request.initialName = dir.filePath(QStringLiteral("old.ppl")).toStdU16String();
        request.flags = kDlgOverwritePrompt;
        // The name has no extension, so defaultExtension turns "new" into "new.ppl". No such file
        // exists in the fresh folder, so the overwrite prompt has nothing to ask.
        AnswerNextDialog(this, {QStringLiteral("new")}, true);
        std::u16string path;
        QVERIFY(dialogs.SaveOne(request, &path));
        QCOMPARE(QString::fromStdU16String(path), dir.filePath(QStringLiteral("new.ppl")));
    }
};

VELMAR_APP_TEST(FileDialogsTest);
#include "FileDialogsTest.moc"
