#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "app/resources/StringTable.h"

namespace velmar {

// The string ids the dialogs and the plug-in list use.
inline constexpr std::uint32_t kDialogStringIds[] = {
    100,  111,  112,  114,  133,  134,  148,  236,  237,  1001, 1004, 1015, 1016,
    1017, 1018, 1019, 1032, 1038, 1039, 1041, 1042, 1043, 1044, 1045, 1046, 1051,
};

// Relabels from the string table; a string that does not exist changes nothing.
inline void SetTitleFromTable(QWidget* window, std::uint32_t id)
{
    if (const auto text = LoadAppString(id))
        window->setWindowTitle(*text);
}

template <class Widget>
void SetTextFromTable(Widget* widget, std::uint32_t id)
{
    if (widget == nullptr)
        return;
    if (const auto text = LoadAppString(id))
        widget->setText(*text);
}

}  // namespace velmar
