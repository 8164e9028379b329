#pragma once

#include <QEvent>
#include <QString>
#include <cstdint>

namespace velmar {

// A window message as a posted QEvent: the message number is the event type,
// wParam and lParam are values, and a text payload travels as a QString
// value (so no heap record changes hands). Posted with
// QCoreApplication::postEvent, which keeps posting order per receiver and is
// safe from any thread.
class CAppMessageEvent : public QEvent {
public:
    CAppMessageEvent(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam,
                     QString text = {});

    std::uint32_t Message() const { return static_cast<std::uint32_t>(type()); }
    std::intptr_t WParam() const { return wParam_; }
    std::intptr_t LParam() const { return lParam_; }
    const QString& Text() const { return text_; }

    static QEvent::Type TypeOf(std::uint32_t message) { return static_cast<QEvent::Type>(message); }

private:
    std::intptr_t wParam_;
    std::intptr_t lParam_;
    QString text_;
};

}  // namespace velmar
