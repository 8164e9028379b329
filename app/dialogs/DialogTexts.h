#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "app/resources/StringTable.h"

namespace velmar {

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
