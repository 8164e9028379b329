/*
 * Checks the LCD control twice over: the state it reports for digits and lamps, and the pixels it
 * paints. Each test row gets a new control with its images loaded and a coordinate face as
 * background. A time or track type is set, the control is rendered alone, and the result is
 * compared with pictures composed from the same image resources. The digit rows serve both the
 * calculation and the rendering test.
 */
#include <QtTest>
#include <optional>

#include "app/controls/CLcdDisplayAreaCtrl.h"
#include "app/controls/LcdDigits.h"
#include "app/controls/PngResource.h"
#include "app_controls/ControlTestSupport.h"
#include "app_controls/TestMain.h"

using velmar::CLcdDisplayAreaCtrl;
using velmar::LcdDigits;

// Test data columns pass their values through Qt's meta type system, so the types of the columns
// are declared to it.
Q_DECLARE_METATYPE(LcdDigits)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// E stands for a place without a glyph. C is the colon's index in the glyph strip and the highest
// one RecognisePlace tries.
constexpr int E = velmar::kLcdEmpty;
constexpr int C = velmar::kLcdColon;
// The colour of the digit area where no glyph is drawn; empty places and the gaps between places
// must both show it.
const QColor kDigitArea(14, 12, 12);

// Which glyph (or -1 for an empty place) the rendered place shows, or -2 for none.
int RecognisePlace(const QImage& rendered, QRect place, const QImage& strip)
{
    // Works by elimination: the place is compared first with the plain colour, then with each
    // glyph laid over that colour, and the first match wins.
    QImage plain(place.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(kDigitArea);
    if (velmar::test::MaxDifference(rendered, place, plain, QPoint()) <= 1) {
        return E;
    }
    for (int glyph = 0; glyph <= C; ++glyph) {
        // Glyphs start 24 pixels apart, so digit 7 is cut from x = 168. The cut is as wide as the
        // place, which lets a narrower place be compared with a narrower slice. This holds for the
        // strip at ratio 1.
        const QImage expected = velmar::test::Composite(plain, strip, QPoint(),
                                                        QRect(glyph * 24, 0, place.width(), 33));
        if (velmar::test::MaxDifference(rendered, place, expected, QPoint()) <= 2) {
            return glyph;
        }
    }
    // No expected row contains -2, so an unrecognised place fails the comparison in the caller.
    return -2;
}

}  // namespace

class LcdDisplayTest : public QObject {
    Q_OBJECT

private:
    // Owns the control through Qt's parent link. lcd_ is only borrowed: it dangles once cleanup
    // has reset face_, until init sets it again.
    std::unique_ptr<QWidget> face_;
    CLcdDisplayAreaCtrl* lcd_ = nullptr;

private slots:
    // Qt Test calls this before every test row, so no digits or lamps carry over from the row
    // before.
    void init()
    {
        face_ = std::make_unique<QWidget>();
        face_->resize(648, 533);
        lcd_ = new CLcdDisplayAreaCtrl(face_.get());
        lcd_->LoadImages();
        // lamps() adds the same 34, 84 to find the face under a lamp; change both together.
        lcd_->move(34, 84);
        lcd_->SetBackground(velmar::test::MakeCoordinateFace());
    }
    void cleanup() { face_.reset(); }

    void digitsFromTime_data()
    {
        // Hours are turned into minutes and added: 1:40:03 is 60 + 40 = 100 minutes. Below 100 the
        // first place stays empty, but the tens keep their zero, so 5 minutes reads 05. The limit
        // is 999:59: 16:39:58 is 960 + 39 = 999 and still shown, while 16:40:00 is 1000 and stops
        // there. For very large hours a 32-bit product would come out small: 71582789 * 60 is
        // 4294967340, only 44 above 2^32, yet the limit is expected.
        QTest::addColumn<uint>("hours");
        QTest::addColumn<uint>("minutes");
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<LcdDigits>("digits");
        QTest::newRow("0:05:07") << 0u << 5u << 7u << LcdDigits{E, 0, 5, C, 0, 7};
        QTest::newRow("1:40:03 is 100 minutes") << 1u << 40u << 3u << LcdDigits{1, 0, 0, C, 0, 3};
        QTest::newRow("17 hours stop at 999:59") << 17u << 0u << 0u << LcdDigits{9, 9, 9, C, 5, 9};
        QTest::newRow("999 minutes still shown")
            << 16u << 39u << 58u << LcdDigits{9, 9, 9, C, 5, 8};
        QTest::newRow("1000 minutes stop") << 16u << 40u << 0u << LcdDigits{9, 9, 9, C, 5, 9};
        QTest::newRow("zero") << 0u << 0u << 0u << LcdDigits{E, 0, 0, C, 0, 0};
        QTest::newRow("59:59") << 0u << 59u << 59u << LcdDigits{E, 5, 9, C, 5, 9};
        QTest::newRow("hours that wrap 32 bits")
            << 0xFFFFFFFFu << 0u << 0u << LcdDigits{9, 9, 9, C, 5, 9};
        QTest::newRow("71582789 hours wrap to 60 minutes in 32 bits")
            << 71582789u << 0u << 0u << LcdDigits{9, 9, 9, C, 5, 9};
    }
    void digitsFromTime()
    {
        QFETCH(uint, hours);
        QFETCH(uint, minutes);
        QFETCH(uint, seconds);
        QFETCH(LcdDigits, digits);
        QCOMPARE(velmar::ComputeLcdDigits(hours, minutes, seconds), digits);
        // The control must arrive at the same digits as the free function.
        lcd_->SetTime(hours, minutes, seconds);
        QCOMPARE(lcd_->Digits(), digits);
    }

    // No time has been set yet, so this is what a new control reports. The extra parentheses keep
    // the macro from splitting the braces at their commas.
    void initialDigits() { QCOMPARE(lcd_->Digits(), (LcdDigits{E, 0, 0, C, 0, 0})); }

    // The glyphs on screen, recognised from the rendered pixels.
    void renderedGlyphs_data() { digitsFromTime_data(); }
    void renderedGlyphs()
    {
        QFETCH(uint, hours);
        QFETCH(uint, minutes);
        QFETCH(uint, seconds);
        QFETCH(LcdDigits, digits);
        // Loaded at ratio 1 to match RenderControl's default canvas, so strip pixels and rendered
        // pixels correspond one to one.
        const QImage strip = velmar::LoadPngResource(311, 1.0, velmar::PngAlpha::AsDecoded);
        QCOMPARE(strip.size(), QSize(252, 33));
        lcd_->SetTime(hours, minutes, seconds);
        const QImage rendered = velmar::test::RenderControl(*lcd_);
        for (int place = 0; place < 6; ++place) {
            QCOMPARE(RecognisePlace(rendered, CLcdDisplayAreaCtrl::DigitPlace(place), strip),
                     digits[static_cast<std::size_t>(place)]);
        }
        // The gaps between places are the plain digit-area colour.
        QCOMPARE(QColor(rendered.pixel(62, 50)), kDigitArea);
        QCOMPARE(QColor(rendered.pixel(191, 71)), kDigitArea);
    }

    void lamps_data()
    {
        QTest::addColumn<std::optional<QString>>("typeName");
        QTest::addColumn<int>("lit");
        // The position in this list is the index of the lamp that the name must light.
        const char* names[] = {"WAVE", "FLAC", "MP3", "DSF", "DFF", "M4A", "AIFF"};
        for (int i = 0; i < 7; ++i) {
            QTest::newRow(names[i]) << std::optional<QString>(QString::fromLatin1(names[i])) << i;
        }
        // From here on lit is -1, which equals no lamp index, so every lamp has to be off.
        QTest::newRow("an extension list lights nothing")
            << std::optional<QString>("AIFF,AIF") << -1;
        QTest::newRow("AIF alone lights nothing") << std::optional<QString>("AIF") << -1;
        QTest::newRow("case matters") << std::optional<QString>("wave") << -1;
        QTest::newRow("whole text only") << std::optional<QString>("MP3 ") << -1;
        QTest::newRow("empty type") << std::optional<QString>(QString()) << -1;
        QTest::newRow("no track") << std::optional<QString>() << -1;
    }
    void lamps()
    {
        QFETCH(std::optional<QString>, typeName);
        QFETCH(int, lit);
        lcd_->SetTrack(QStringLiteral("DSF"));  // a lamp from before must go out
        lcd_->SetTrack(typeName);
        for (int i = 0; i < CLcdDisplayAreaCtrl::kLampCount; ++i) {
            QCOMPARE(lcd_->Lamps()[static_cast<std::size_t>(i)], i == lit);
        }
        // On screen: each lamp shows the on or off image over the face.
        const QImage on = velmar::LoadPngResource(313, 1.0, velmar::PngAlpha::AsDecoded);
        const QImage off = velmar::LoadPngResource(312, 1.0, velmar::PngAlpha::AsDecoded);
        QCOMPARE(on.size(), QSize(33, 5));
        const QImage rendered = velmar::test::RenderControl(*lcd_);
        const QImage face = velmar::test::MakeCoordinateFace();
        for (int i = 0; i < CLcdDisplayAreaCtrl::kLampCount; ++i) {
            const QPoint at = CLcdDisplayAreaCtrl::LampPosition(i);
            // LampPosition is relative to the control, while the face is addressed from the
            // window's corner, hence the added offset.
            const QImage under = face.copy(QRect(at + QPoint(34, 84), QSize(33, 5)));
            const QImage expectOn = velmar::test::Composite(under, on, QPoint());
            const QImage expectOff = velmar::test::Composite(under, off, QPoint());
            const QRect area(at, QSize(33, 5));
            const bool showsOn = velmar::test::MaxDifference(rendered, area, expectOn, {}) <= 1;
            const bool showsOff = velmar::test::MaxDifference(rendered, area, expectOff, {}) <= 1;
            // Exactly one of the two pictures must match. Both matching would mean that the images
            // cannot be told apart here, and neither would mean that something else was drawn.
            QVERIFY2(showsOn != showsOff, qPrintable(QStringLiteral("lamp %1").arg(i)));
            QCOMPARE(showsOn, i == lit);
        }
    }

    void paintsNothingWithoutBackground()
    {
        // Images, time and track are all set, so the background is the one thing this control
        // lacks. It lives on the stack and is destroyed before cleanup deletes the parent, so it
        // is not deleted twice.
        CLcdDisplayAreaCtrl bare(face_.get());
        bare.LoadImages();
        bare.SetTime(1, 2, 3);
        bare.SetTrack(QStringLiteral("WAVE"));
        const QColor marker(1, 2, 250);
        const QImage rendered = velmar::test::RenderControl(bare, 1.0, marker);
        for (int y = 0; y < rendered.height(); ++y) {
            for (int x = 0; x < rendered.width(); ++x) {
                QCOMPARE(rendered.pixel(x, y), marker.rgb());
            }
        }
        QVERIFY(!bare.HasBackground());
    }
};

VELMAR_CONTROLS_TEST_MAIN(LcdDisplayTest)
#include "LcdDisplayTest.moc"
