#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>
#include <vector>

#include "sources/CPluginCtrl.h"

namespace velmar {

class CExListCtrl;

// The About dialog: product name, version line, legal notice and one row per
// loaded plug-in (name, extension, version). User-interface thread.
class CDlgAboutbox : public QDialog {
    Q_OBJECT
public:
    using PluginSource = std::function<std::vector<PluginEntryInfo>()>;
    // By default the plug-ins come from TkEnumeratePlugins.
    explicit CDlgAboutbox(QWidget* parent, PluginSource plugins = {});

    CExListCtrl* PluginList() const { return list_; }
    QLabel* VersionLine() const { return version_; }
    QLabel* LegalNotice() const { return legal_; }

private:
    CExListCtrl* list_;
    QLabel* version_;
    QLabel* legal_;
};

}  // namespace velmar
