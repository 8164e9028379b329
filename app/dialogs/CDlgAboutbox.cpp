/*
 * Builds the whole About dialog in its constructor: version texts, a plug-in table and an OK
 * button. The plug-in rows come from the caller's source or else from the toolkit, and are read
 * once, so an open dialog does not follow later changes.
 */
#include "app/dialogs/CDlgAboutbox.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/CAppVersionInfo.h"
#include "app/dialogs/DialogTexts.h"
#include "app/playlist/CExListCtrl.h"
#include "toolkit/Toolkit.h"

namespace velmar {

namespace {

// A failed call and a missing list both give an empty vector, so the dialog still opens, with no
// rows.
std::vector<PluginEntryInfo> ToolkitPlugins()
{
    std::unique_ptr<std::vector<PluginEntryInfo>> plugins;
    if (TkEnumeratePlugins(&plugins) != kTkOk || !plugins)
        return {};
    return std::move(*plugins);
}

// The fallback is used only when the string table has no text for the id; an empty text that is
// present is kept.
std::u16string TextOr(std::uint32_t id, const char16_t* fallback)
{
    const auto text = LoadAppString(id);
    return text ? text->toStdU16String() : std::u16string(fallback);
}

}  // namespace

CDlgAboutbox::CDlgAboutbox(QWidget* parent, PluginSource plugins) : QDialog(parent)
{
    const CAppVersionInfo info;
    setWindowTitle(QStringLiteral("About VELMAR-AudioPlayer"));
    SetTitleFromTable(this, 100);
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(info.ProductName(), this);
    version_ = new QLabel(this);
    version_->setText(QString::fromStdU16String(TextOr(1001, u"Version")) + QLatin1Char(' ') +
                      info.FileVersion());
    legal_ = new QLabel(info.LegalCopyright(), this);
    layout->addWidget(product);
    layout->addWidget(version_);
    layout->addWidget(legal_);

    list_ = new CExListCtrl(this);
    list_->SetFullRowGrid();
    list_->InsertColumn(0, TextOr(111, u"Plugin name"), 280);
    list_->InsertColumn(1, TextOr(112, u"Extension"), 70);
    list_->InsertColumn(2, TextOr(114, u"Version"), 60);
    list_->SetMinColumnWidth(50);
    list_->setMinimumSize(430, 120);
    layout->addWidget(list_);

    // An empty std::function tests as false, which selects the toolkit. A given source replaces
    // the toolkit's list even when it returns nothing.
    const std::vector<PluginEntryInfo> entries = plugins ? plugins() : ToolkitPlugins();
    for (const PluginEntryInfo& entry : entries) {
        // Asks for the place after the last row, then fills the cells through the index handed
        // back rather than the one asked for.
        const std::int32_t row = list_->InsertItem(list_->GetItemCount(), 0);
        list_->SetItemText(row, 0, entry.name);
        list_->SetItemText(row, 1, entry.extensions);
        list_->SetItemText(row, 2, entry.version);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetTextFromTable(buttons->button(QDialogButtonBox::Ok), 236);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace velmar
