/*
 * Stores the message number as the event type itself, so Message() reads it back without a field
 * of its own.
 */
#include "app/CAppMessageEvent.h"

namespace velmar {

CAppMessageEvent::CAppMessageEvent(std::uint32_t message, std::intptr_t wParam,
                                   std::intptr_t lParam, QString text)
    : QEvent(TypeOf(message)), wParam_(wParam), lParam_(lParam), text_(std::move(text))
{
}

}  // namespace velmar
