#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "app/controls/CBackgroundCopy.h"
#include "app/controls/CScaledImage.h"
#include "app/controls/IPseudoTransparentBackgroundControl.h"
#include "app/controls/LcdDigits.h"

namespace velmar {

// The display panel of the face: elapsed time in seven-segment glyphs and one lit
// lamp for the playing track's format, drawn only from images over a copy of the
// face. No input of its own. GUI thread only.
class CLcdDisplayAreaCtrl : public QWidget, public IPseudoTransparentBackgroundControl {
    Q_OBJECT

public:
    static constexpr int kLampCount = 7;
    static constexpr QSize kSize{256, 80};

    explicit CLcdDisplayAreaCtrl(QWidget* parent = nullptr);

    void SetBackground(const QImage& face) override;
    // Loads the lamp-off, lamp-on and digit-strip images; a missing one stays empty.
    void LoadImages();
    // Shows hours:minutes:seconds as minutes:seconds (up to 999:59).
    void SetTime(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds);
    // Lights the lamp whose type name is exactly `typeName`; none for no track or a
    // name that no lamp carries.
    void SetTrack(const std::optional<QString>& typeName);
    // The time's digits drawn or left out (a paused track blinks its time).
    void SetDigitsShown(bool shown);
    bool DigitsShown() const { return digitsShown_; }

    const LcdDigits& Digits() const { return digits_; }
    const std::array<bool, kLampCount>& Lamps() const { return lamps_; }
    bool HasBackground() const { return background_.Present(); }

    // Layout in client pixels, shared with the tests.
    static QPoint LampPosition(int lamp);
    static QString LampTypeName(int lamp);
    static QRect DigitPlace(int place);
    static QRect DigitArea();
    // The lamp at a point of the control, -1 for none.
    int LampAt(QPoint at) const;
    // What a lamp's tooltip says: the type it stands for and whether it is lit.
    static QString LampToolTip(int lamp, bool lit);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CBackgroundCopy background_;
    std::array<bool, kLampCount> lamps_{};
    LcdDigits digits_ = kLcdInitialDigits;
    bool digitsShown_ = true;
    CScaledImage lampOff_;
    CScaledImage lampOn_;
    CScaledImage digitStrip_;
};

}  // namespace velmar
