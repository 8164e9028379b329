/*
 * Shows the selected track's details in three line edits that are built once and refilled on
 * demand. Nothing here watches the selection, so SetTrack() has to be called again whenever other
 * values should appear; it asks the toolkit afresh each time. The window can be hidden and shown
 * again with the same widgets.
 */
#include "app/dialogs/CDlgProperty.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogTexts.h"
#include "toolkit/Toolkit.h"

namespace velmar {

CDlgProperty::CDlgProperty(QWidget* parent) : QDialog(parent)
{
    setModal(false);
    setWindowTitle(QStringLiteral("Properties"));
    SetTitleFromTable(this, 134);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Builds one row and returns its edit, so the constructor can keep the pointer for SetTrack().
    auto addRow = [&](std::uint32_t id, const char* fallback) {
        auto* label = new QLabel(QString::fromLatin1(fallback), this);
        SetTextFromTable(label, id);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setMinimumWidth(360);
        form->addRow(label, edit);
        return edit;
    };
    fileName_ = addRow(1044, "Filename");
    title_ = addRow(1045, "Title");
    artist_ = addRow(1046, "Artist");
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetTextFromTable(buttons->button(QDialogButtonBox::Ok), 236);
    connect(buttons, &QDialogButtonBox::accepted, this, &QWidget::hide);
    layout->addWidget(buttons);
}

void CDlgProperty::SetTrack()
{
    TkTrackProperties properties;
    // A failed query blanks all three fields instead of leaving the previous track's text.
    if (TkGetTrackProperties(true, &properties) != kTkOk)
        properties = {};
    fileName_->setText(QString::fromStdU16String(properties.fileName));
    title_->setText(QString::fromStdU16String(properties.title));
    artist_->setText(QString::fromStdU16String(properties.artist));
    fileName_->update();
    title_->update();
    artist_->update();
}

}  // namespace velmar
