/*
 * Gathers error texts in a read-only edit inside a modeless window. text_ holds the full content
 * and the edit is refilled from it on each append. Both are emptied together on closing, so the
 * same object can be shown again with a fresh list.
 */
#include "app/dialogs/CDlgErrorNotify.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/resources/AppStringIds.h"
#include "app/resources/StringTable.h"

namespace velmar {

CDlgErrorNotify::CDlgErrorNotify(QWidget* owner)
    : QDialog(owner), edit_(new QPlainTextEdit(this)), close_(new QPushButton(this))
{
    setModal(false);
    setSizeGripEnabled(true);
    setWindowTitle(AppStringOr(kIdsErrorDialogCaption, QString()));
    setObjectName(QStringLiteral("errorNotify"));
    edit_->setObjectName(QStringLiteral("edit%1").arg(kEditId));
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    close_->setObjectName(QStringLiteral("button%1").arg(kCloseId));
    close_->setText(AppStringOr(kIdsClose, QStringLiteral("Close")));
    // Keeps Enter from pressing the button and so closing the window.
    close_->setAutoDefault(false);

    // The edit follows the window's size; the button keeps its size at the
    // bottom right.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(edit_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close_);
    layout->addLayout(row);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(430, 210);

    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

// Does not show the window; that is left to the caller. Appending "A" and then "B" gives two lines
// with no newline at the end.
void CDlgErrorNotify::Append(const QString& text)
{
    if (!text_.isEmpty())
        text_ += QLatin1Char('\n');
    text_ += text;
    edit_->setPlainText(text_);
    // Scrolls to the newest text, since setPlainText() puts the cursor back at the start.
    edit_->moveCursor(QTextCursor::End);
}

void CDlgErrorNotify::closeEvent(QCloseEvent* event)
{
    text_.clear();
    edit_->clear();
    QDialog::closeEvent(event);
}

// Escape calls this without a close event, so clearing in closeEvent() alone would miss it. For a
// visible window QDialog::closeEvent() calls this too, and the second clearing finds nothing left.
void CDlgErrorNotify::reject()
{
    // Escape closes like the Close button: the text goes, the window hides.
    text_.clear();
    edit_->clear();
    QDialog::reject();
}

}  // namespace velmar
