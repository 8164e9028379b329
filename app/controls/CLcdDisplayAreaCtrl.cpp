/*
 * Keeps the panel's state in setters and draws it all in paintEvent. SetTime stores glyph indices,
 * SetTrack lamp flags and SetDigitsShown a switch; each only schedules a repaint, which layers
 * face copy, lamps, digit field and glyphs. Nothing is drawn before a face copy is present, so the
 * images and the state may be set before or after it. Painting and the tooltip hit test share the
 * layout tables.
 */
#include "app/controls/CLcdDisplayAreaCtrl.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace velmar {
namespace {

constexpr int kDigitStripPng = 311;
constexpr int kLampOffPng = 312;
constexpr int kLampOnPng = 313;
// The pitch of the cells in the digit strip, not always the width drawn: the colon's place is only
// 12 wide.
constexpr int kGlyphWidth = 24;
constexpr int kGlyphHeight = 33;
constexpr QColor kDigitAreaColour{14, 12, 12};

struct LampSpec {
    int x;
    const char* typeName;
};
constexpr std::array<LampSpec, CLcdDisplayAreaCtrl::kLampCount> kLamps{{
    {1, "WAVE"},
    {38, "FLAC"},
    {75, "MP3"},
    {111, "DSF"},
    {148, "DFF"},
    {185, "M4A"},
    {222, "AIFF"},
}};
constexpr int kLampY = 1;

struct PlaceSpec {
    int x;
    int width;
};
// In the order of LcdDigits, so the fourth entry is the colon and the first stays empty below 100
// minutes.
constexpr std::array<PlaceSpec, 6> kPlaces{{
    {33, 24},
    {64, 24},
    {95, 24},
    {122, 12},
    {137, 24},
    {168, 24},
}};
constexpr int kPlaceY = 39;

}  // namespace

CLcdDisplayAreaCtrl::CLcdDisplayAreaCtrl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    resize(kSize);
}

QPoint CLcdDisplayAreaCtrl::LampPosition(int lamp)
{
    // A negative number turns into a huge index in the cast, so at() throws instead of reading
    // outside the table.
    return QPoint(kLamps.at(static_cast<std::size_t>(lamp)).x, kLampY);
}

QString CLcdDisplayAreaCtrl::LampTypeName(int lamp)
{
    return QString::fromLatin1(kLamps.at(static_cast<std::size_t>(lamp)).typeName);
}

QRect CLcdDisplayAreaCtrl::DigitPlace(int place)
{
    const PlaceSpec& p = kPlaces.at(static_cast<std::size_t>(place));
    return QRect(p.x, kPlaceY, p.width, kGlyphHeight);
}

QRect CLcdDisplayAreaCtrl::DigitArea()
{
    // QRect includes both corners: the last place ends at 168 + 24 - 1 = 191 and the row at 39 +
    // 33 - 1 = 71.
    return QRect(QPoint(33, 39), QPoint(191, 71));  // 33,39 to 192,72, right/bottom open
}

void CLcdDisplayAreaCtrl::SetBackground(const QImage& face)
{
    background_.Take(*this, face);
    // The copy covers the whole control: the parent need not paint under it.
    setAttribute(Qt::WA_OpaquePaintEvent, background_.Present());
    update();
}

void CLcdDisplayAreaCtrl::LoadImages()
{
    lampOff_.Load(kLampOffPng, PngAlpha::AsDecoded);
    lampOn_.Load(kLampOnPng, PngAlpha::AsDecoded);
    digitStrip_.Load(kDigitStripPng, PngAlpha::AsDecoded);
    update();
}

void CLcdDisplayAreaCtrl::SetTime(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds)
{
    digits_ = ComputeLcdDigits(hours, minutes, seconds);
    update(DigitArea());
}

void CLcdDisplayAreaCtrl::SetTrack(const std::optional<QString>& typeName)
{
    lamps_.fill(false);
    if (typeName) {
        for (std::size_t i = 0; i < kLamps.size(); ++i) {
            // Exact, case-sensitive, whole text: "AIFF" alone lights nothing.
            if (*typeName == QLatin1String(kLamps[i].typeName)) {
                lamps_[i] = true;
            }
        }
    }
    update();
}

int CLcdDisplayAreaCtrl::LampAt(QPoint at) const
{
    // The fixed size stands in until the images are loaded. At 34 wide, the first lamp covers x 1
    // to 34 and the second starts at 38, so x 36 gives -1.
    const QSize size = lampOff_.IsNull() ? QSize(34, 12) : lampOff_.Size();
    for (int i = 0; i < kLampCount; ++i)
        if (QRect(LampPosition(i), size).contains(at))
            return i;
    return -1;
}

QString CLcdDisplayAreaCtrl::LampToolTip(int lamp, bool lit)
{
    const QString type = LampTypeName(lamp).section(QLatin1Char(','), 0, 0);
    return lit ? QStringLiteral("Playing a %1 file").arg(type)
               : QStringLiteral("Lights while a %1 file plays").arg(type);
}

bool CLcdDisplayAreaCtrl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int lamp = LampAt(help->pos());
        // The rectangle passed on makes Qt hide the tip once the pointer leaves this lamp.
        if (lamp >= 0)
            QToolTip::showText(help->globalPos(),
                               LampToolTip(lamp, lamps_[static_cast<std::size_t>(lamp)]), this,
                               QRect(LampPosition(lamp), lampOff_.Size()));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void CLcdDisplayAreaCtrl::SetDigitsShown(bool shown)
{
    if (shown == digitsShown_)
        return;
    digitsShown_ = shown;
    update(DigitArea());
}

void CLcdDisplayAreaCtrl::paintEvent(QPaintEvent*)
{
    if (!background_.Present()) {
        return;  // nothing to draw over yet
    }
    QPainter painter(this);
    background_.Draw(painter, rect());
    for (int i = 0; i < kLampCount; ++i) {
        const CScaledImage& lamp = lamps_[static_cast<std::size_t>(i)] ? lampOn_ : lampOff_;
        lamp.Draw(painter, LampPosition(i));
    }
    // Filled even while the digits are hidden, so the blink's off phase shows an empty field.
    painter.fillRect(DigitArea(), kDigitAreaColour);
    for (int place = 0; digitsShown_ && place < 6; ++place) {
        const std::int32_t glyph = digits_[static_cast<std::size_t>(place)];
        if (glyph < 0 || glyph > kLcdColon) {
            continue;
        }
        const QRect at = DigitPlace(place);
        // 1:02:05 is stored as -1, 6, 2, 10, 0, 5: the first place is skipped, the 6 is cut from
        // strip x 144, and the colon from x 240, 12 wide.
        digitStrip_.Draw(painter, at.topLeft(),
                         QRectF(glyph * kGlyphWidth, 0, at.width(), kGlyphHeight));
    }
}

}  // namespace velmar
