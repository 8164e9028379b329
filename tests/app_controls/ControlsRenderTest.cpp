/*
 * Checks the image loaders, the alpha premultiplying and the painted result of the button, LCD and
 * seekbar controls. A panel paints the face and holds the controls, which get the same face as
 * their background; the rendered pixels are then compared with the artwork and with the face
 * beneath it. Backgrounds must be handed over before rendering, because a button without one
 * paints nothing. Two tests send mouse events through a shown window, and two write PNG files to
 * the test output folder.
 */
#include <QDir>
#include <QPainter>
#include <QtTest>

#include "app/controls/CCustomButton.h"
#include "app/controls/CLcdDisplayAreaCtrl.h"
#include "app/controls/CSeekbarSliderCtrl.h"
#include "app/controls/PngResource.h"
#include "app/controls/PremultiplyAlpha.h"
#include "app_controls/ControlTestSupport.h"
#include "app_controls/TestMain.h"

using velmar::CCustomButton;
using velmar::PngAlpha;

namespace {

// The face with every control at its place, as the main view lays it out.
class FacePanel : public QWidget {
public:
    // The controls are created with the panel as Qt parent, so the panel deletes them. They have
    // no background after construction; a test calls GiveBackgrounds before it renders.
    explicit FacePanel(const QImage& face) : face_(face)
    {
        resize(648, 533);
        lcd = new velmar::CLcdDisplayAreaCtrl(this);
        lcd->LoadImages();
        lcd->move(34, 84);
        seek = new velmar::CSeekbarSliderCtrl(this);
        seek->LoadImages();
        seek->SetMargins(0, 8, 0, 8);
        seek->SetPosition(367, 125, 238, 30);
        // The order matters: buttons keeps it, and pressedImageWhileHeld takes index 2 as the play
        // button.
        const std::pair<int, QPoint> places[] = {{CCustomButton::kPrevious, {366, 75}},
                                                 {CCustomButton::kPause, {425, 75}},
                                                 {CCustomButton::kPlay, {476, 75}},
                                                 {CCustomButton::kStop, {527, 77}},
                                                 {CCustomButton::kNext, {577, 75}}};
        for (const auto& [id, at] : places) {
            auto* button = new CCustomButton(id, this);
            button->move(at);
            buttons.push_back(button);
        }
    }
    // Hands over the whole face, not a cut-out for each control. Every control therefore has to
    // pick the part that lies under its own position, and a wrong offset shows up as wrong pixels
    // in the comparisons.
    void GiveBackgrounds(const QImage& face)
    {
        lcd->SetBackground(face);
        seek->SetBackground(face);
        for (CCustomButton* b : buttons) {
            b->SetBackground(face);
        }
    }
    // Borrowed pointers, valid as long as the panel lives.
    velmar::CLcdDisplayAreaCtrl* lcd;
    velmar::CSeekbarSliderCtrl* seek;
    std::vector<CCustomButton*> buttons;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The target is the panel in layout units and the source is the face in its own pixels. A
        // 1296 by 1066 face with ratio 2 thus lands pixel for pixel on a canvas of the same ratio,
        // which the exact comparisons depend on.
        painter.drawImage(QRectF(rect()), face_, QRectF(face_.rect()));
    }

private:
    QImage face_;
};

// Over the image's rectangle, fully transparent pixels must show `under` and opaque
// ones the image itself; returns how many of each were seen.
std::pair<int, int> CheckSeeThrough(const QImage& rendered, const QImage& image,
                                    const QImage& under, QPoint at)
{
    // Straight alpha gives both kinds of input the same form, whether the image was loaded as
    // decoded or premultiplied. Only alpha 0 and 255 are judged below: there the blended result is
    // exact, while the values between depend on rounding and are passed over.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int clear = 0;
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb src = img.pixel(x, y);
            // The position counts device pixels, so callers multiply layout positions by the ratio
            // first.
            const QRgb got = rendered.pixel(at.x() + x, at.y() + y);
            if (qAlpha(src) == 0) {
                ++clear;
                if (got != under.pixel(at.x() + x, at.y() + y)) {
                    qWarning("pixel %d,%d: face not showing: %08x instead of %08x", x, y, got,
                             under.pixel(at.x() + x, at.y() + y));
                    // The pair -1, -1 marks a mismatch. It fails the callers' tests for counts
                    // above zero, and also the lamp's test for a clear count of at least zero.
                    return {-1, -1};
                }
            } else if (qAlpha(src) == 255) {
                ++opaque;
                // The alpha byte is masked off, so only the colour has to match.
                if ((got & 0xFFFFFFu) != (src & 0xFFFFFFu)) {
                    qWarning("pixel %d,%d: image not drawn", x, y);
                    return {-1, -1};
                }
            }
        }
    }
    return {clear, opaque};
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// QFETCH reads the columns of the current row.
class ControlsRenderTest : public QObject {
    Q_OBJECT

private slots:
    void resourceSizes_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QSize>("size");
        // Sizes are in layout units, which equal the pixels of the 1x image. The 2x image must
        // have exactly twice as many each way: 301 is 29 by 25 at 1x and 58 by 50 at 2x.
        const std::pair<int, QSize> sizes[] = {
            {301, {29, 25}},  {302, {29, 25}}, {303, {17, 25}}, {304, {17, 25}}, {305, {20, 25}},
            {306, {20, 25}},  {307, {29, 25}}, {308, {29, 25}}, {309, {23, 22}}, {310, {23, 22}},
            {311, {252, 33}}, {312, {33, 5}},  {313, {33, 5}},  {314, {30, 30}}, {315, {30, 30}},
            {316, {16, 16}},  {317, {16, 16}}, {318, {16, 16}}};
        for (const auto& [id, size] : sizes) {
            QTest::newRow(qPrintable(QString::number(id))) << id << size;
        }
    }
    void resourceSizes()
    {
        QFETCH(int, id);
        QFETCH(QSize, size);
        const QImage normal = velmar::LoadPngResource(id, 1.0, PngAlpha::AsDecoded);
        QCOMPARE(normal.size(), size);
        QCOMPARE(normal.devicePixelRatio(), 1.0);
        const QImage sharp = velmar::LoadPngResource(id, 2.0, PngAlpha::Premultiplied);
        QCOMPARE(sharp.size(), size * 2);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        // Dividing the pixels by the ratio must lead back to the 1x size, or the control would
        // draw the sharp image too large.
        QCOMPARE(sharp.deviceIndependentSize().toSize(), size);
        QVERIFY(sharp.hasAlphaChannel());
    }

    void faceAndMissingImages()
    {
        QCOMPARE(velmar::LoadBitmapResource(300, 1.0).size(), QSize(648, 533));
        QCOMPARE(velmar::LoadBitmapResource(300, 2.0).size(), QSize(1296, 1066));
        // A ratio of neither prepared size: the face rendered for it, and
        // the same picture (its pixels match the 1x face's where they meet).
        const QImage normal = velmar::LoadBitmapResource(300, 1.0);
        const QImage scaled = velmar::LoadBitmapResource(300, 1.5);
        // 648 * 1.5 is 972, and 533 * 1.5 is 799.5, which is expected rounded up to 800.
        QCOMPARE(scaled.size(), QSize(972, 800));
        QCOMPARE(scaled.devicePixelRatio(), 1.5);
        int far = 0;
        // Samples a 13-pixel grid of 50 columns and 41 rows, 2050 points in all. A point counts as
        // far when its three channel differences add up to more than 60, and fewer than 40 such
        // points, about 2 %, are let through because scaling softens edges.
        for (int y = 0; y < 533; y += 13)
            for (int x = 0; x < 648; x += 13) {
                const QColor a = normal.pixelColor(x, y);
                // Whole-number arithmetic truncates: x = 13 is compared with scaled pixel 19, not
                // 19.5. The last sample, 637 by 520, maps to 955 by 780 and so stays inside the
                // 972 by 800 image.
                const QColor b = scaled.pixelColor(x * 3 / 2, y * 3 / 2);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) >
                    60)
                    ++far;
            }
        QVERIFY2(far < 40, qPrintable(QString::number(far)));
        // An id with no image has to give a null image at either ratio, not a blank one of some
        // size.
        QVERIFY(velmar::LoadPngResource(399, 1.0, PngAlpha::AsDecoded).isNull());
        QVERIFY(velmar::LoadPngResource(399, 2.0, PngAlpha::AsDecoded).isNull());
    }

    void premultiply_data()
    {
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<uint>("expected");
        // Pixels are written as 0xAARRGGBB, and each colour becomes colour * alpha / 255, rounded
        // to nearest. With alpha 0x80, blue 2 gives 1.004 and green 1 gives 0.502, so both end as
        // 1; truncation would turn the green into 0. With alpha 1, 0x7F gives 0.498 and falls to
        // 0, while 0x80 gives 0.502 and rises to 1.
        QTest::newRow("opaque kept") << 0xFF102030u << 0xFF102030u;
        QTest::newRow("clear becomes black") << 0x00FFFFFFu << 0x00000000u;
        QTest::newRow("half rounds to nearest") << 0x80FF0102u << 0x80800101u;
        QTest::newRow("faint") << 0x01FF7F80u << 0x01010001u;
    }
    void premultiply()
    {
        QFETCH(uint, pixel);
        QFETCH(uint, expected);
        std::uint32_t p = pixel;
        // The span covers this single pixel and is changed in place.
        velmar::PremultiplyPixels(std::span(&p, 1));
        QCOMPARE(p, std::uint32_t{expected});
    }

    // Each control draws its images (not blank) and shows the face through their
    // transparent pixels, at 100 % and at 200 %.
    void controlsOverFace_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("200 %") << 2.0;
    }
    void controlsOverFace()
    {
        QFETCH(qreal, ratio);
        // The coordinate face varies from pixel to pixel, so a background copied one pixel off
        // does not pass for the right one.
        const QImage face = velmar::test::MakeCoordinateFace(QSize(648, 533), ratio);
        FacePanel panel(face);
        panel.GiveBackgrounds(face);
        panel.lcd->SetTime(0, 5, 7);
        panel.lcd->SetTrack(QStringLiteral("DSF"));
        // 100 of 400 on the 238-pixel groove is 59.5, which 238 / 4 truncates to 59. With the
        // groove starting 33 pixels into the bar, the thumb's centre is expected at 92, at both
        // ratios, since ThumbRect is in layout units.
        panel.seek->setMaximum(400);
        panel.seek->setValue(100);

        QImage rendered(panel.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        rendered.setDevicePixelRatio(ratio);
        panel.render(&rendered);
        const QImage faceArgb = face.convertToFormat(QImage::Format_ARGB32_Premultiplied);

        for (CCustomButton* button : panel.buttons) {
            const auto [normal, pressed] = CCustomButton::ImageIds(button->CommandId());
            const QImage image = velmar::LoadPngResource(normal, ratio, PngAlpha::AsDecoded);
            const auto [clear, opaque] =
                CheckSeeThrough(rendered, image, faceArgb, button->pos() * ratio);
            // Both counts must be above zero. An image without transparent pixels would leave the
            // see-through part unproved, and one without opaque pixels would leave the drawing
            // unproved.
            QVERIFY2(clear > 0 && opaque > 0, qPrintable(QString::number(normal)));
            // The window beyond the image shows the face too.
            const QPoint corner = (button->pos() + QPoint(28, 24)) * ratio;
            // The point (28, 24) is the last one of a 29 by 25 area. It lies outside narrower
            // images such as the 20 by 25 of play, and where an image does reach it, that pixel
            // has to be transparent.
            QCOMPARE(rendered.pixel(corner), faceArgb.pixel(corner));
        }
        const QImage thumb = velmar::LoadPngResource(315, ratio, PngAlpha::Premultiplied);
        const QPoint thumbAt = (panel.seek->pos() + panel.seek->ThumbRect().topLeft()) * ratio;
        const auto [clear, opaque] = CheckSeeThrough(rendered, thumb, faceArgb, thumbAt);
        QVERIFY(clear > 0 && opaque > 0);
        // The thumb sits where 100 of 400 lies on the groove.
        QCOMPARE(panel.seek->ThumbRect().center().x(), 33 + 238 / 4);

        // Lamp 3 is the one that the track type DSF, set above, lights, so the "on" image is
        // expected there.
        const QImage lampOn = velmar::LoadPngResource(313, ratio, PngAlpha::AsDecoded);
        const QPoint lampAt =
            (panel.lcd->pos() + velmar::CLcdDisplayAreaCtrl::LampPosition(3)) * ratio;
        const auto [lampClear, lampOpaque] = CheckSeeThrough(rendered, lampOn, faceArgb, lampAt);
        // A lamp image may have no transparent pixels at all, so zero is accepted here; only the
        // -1 of a mismatch is refused.
        QVERIFY(lampClear >= 0 && lampOpaque > 0);
        // The LCD's corner outside its images is the face.
        QCOMPARE(rendered.pixel((panel.lcd->pos() + QPoint(250, 76)) * ratio),
                 faceArgb.pixel((panel.lcd->pos() + QPoint(250, 76)) * ratio));
    }

    void pressedImageWhileHeld()
    {
        const QImage face = velmar::LoadBitmapResource(300, 1.0);
        FacePanel panel(face);
        panel.GiveBackgrounds(face);
        panel.show();
        // The mouse events below go through the window handle, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        CCustomButton* play = panel.buttons[2];
        QCOMPARE(play->CommandId(), CCustomButton::kPlay);
        const QImage normal = velmar::LoadPngResource(305, 1.0, PngAlpha::AsDecoded);
        const QImage pressed = velmar::LoadPngResource(306, 1.0, PngAlpha::AsDecoded);
        // At ratio 1 layout units and image pixels are the same, so the button's geometry cuts the
        // right piece out of the face directly.
        const QImage under = face.copy(QRect(play->pos(), play->size()));
        const QImage showsNormal = velmar::test::Composite(under, normal, QPoint());
        const QImage showsPressed = velmar::test::Composite(under, pressed, QPoint());
        // Guards the comparisons that follow: if the two images looked alike, the test would pass
        // whichever one the button drew.
        QVERIFY(velmar::test::MaxDifference(showsNormal, showsNormal.rect(), showsPressed, {}) >
                40);
        const QRect all(QPoint(), play->size());

        // The event is sent to the panel's window, so the point inside the button is translated to
        // panel coordinates.
        const QPoint at = play->mapTo(&panel, QPoint(10, 12));
        QTest::mousePress(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(play->isDown());
        QCOMPARE(
            velmar::test::MaxDifference(velmar::test::RenderControl(*play), all, showsPressed, {}),
            0);
        QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(
            velmar::test::MaxDifference(velmar::test::RenderControl(*play), all, showsNormal, {}),
            0);
    }

    void heldThumbWhileDragging()
    {
        const QImage face = velmar::LoadBitmapResource(300, 1.0);
        FacePanel panel(face);
        panel.GiveBackgrounds(face);
        // With a maximum equal to the groove's 238 pixels, one step of the value is one pixel, so
        // the pressed position can be read back as the value.
        panel.seek->setMaximum(238);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        velmar::CSeekbarSliderCtrl& bar = *panel.seek;
        const QImage normal = velmar::LoadPngResource(315, 1.0, PngAlpha::Premultiplied);
        const QImage held = velmar::LoadPngResource(314, 1.0, PngAlpha::Premultiplied);
        // Tells whether the bar currently shows the given thumb. ThumbRect is asked anew on each
        // call because the thumb moves with the value. Only the thumb's rectangle is compared, and
        // a difference of 1 per channel is allowed for rounding in the blending.
        const auto shows = [&](const QImage& thumb) {
            const QImage rendered = velmar::test::RenderControl(bar);
            const QRect at = bar.ThumbRect();
            const QImage under = face.copy(QRect(bar.pos(), bar.size()));
            const QImage expected = velmar::test::Composite(under, thumb, at.topLeft());
            return velmar::test::MaxDifference(rendered, at, expected, at.topLeft()) <= 1;
        };
        // Testing both images each time proves that they can be told apart within that tolerance.
        QVERIFY(shows(normal) && !shows(held));
        // 119 pixels into a groove that starts at 33 must give the value 119: the press alone
        // moves the thumb there, without any drag.
        const QPoint press = bar.mapTo(&panel, QPoint(33 + 119, 17));
        QTest::mousePress(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(bar.value(), 119);
        QVERIFY(shows(held) && !shows(normal));
        QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(shows(normal));
    }

    void buttonDrawsNothingWithoutBackground()
    {
        QWidget parent;
        CCustomButton button(CCustomButton::kNext, &parent);
        const QColor marker(3, 250, 7);
        // The canvas starts out in the marker colour, so any pixel the button painted would differ
        // from it.
        const QImage rendered = velmar::test::RenderControl(button, 1.0, marker);
        for (int y = 0; y < rendered.height(); ++y) {
            for (int x = 0; x < rendered.width(); ++x) {
                QCOMPARE(rendered.pixel(x, y), marker.rgb());
            }
        }
    }

    // Every image of the program on one sheet at 200 %, over the face's dark panel
    // and over the playlist's white, for a person to look at.
    void artSheet()
    {
        const QImage face = velmar::LoadBitmapResource(300, 2.0);
        QImage sheet(QSize(660, 120) * 2, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(2.0);
        QPainter painter(&sheet);
        painter.drawImage(QRectF(0, 0, 660, 60), face, QRectF(0, 130 * 2, 660 * 2, 60 * 2));
        painter.fillRect(QRectF(0, 60, 660, 60), Qt::white);
        int x = 6;
        for (int id = 301; id <= 318; ++id) {
            const QImage image = velmar::LoadPngResource(id, 2.0, PngAlpha::AsDecoded);
            // The checks here are just that images 301 to 318 load at 200 % and that the sheet can
            // be saved; how they look is left to the viewer.
            QVERIFY(!image.isNull());
            const QSizeF size = image.deviceIndependentSize();
            painter.drawImage(QPointF(x, 6), image);
            painter.drawImage(QPointF(x, 66), image);
            x += static_cast<int>(size.width()) + (id == 311 ? 8 : 4);
            if (x > 600) {
                x = 6;
                painter.translate(0, 34);
            }
        }
        painter.end();
        // Saving does not create folders, so the path is made first; mkpath also succeeds when it
        // already exists.
        QDir().mkpath(QStringLiteral(VELMAR_TEST_OUTPUT_DIR));
        QVERIFY(sheet.save(QStringLiteral(VELMAR_TEST_OUTPUT_DIR "/controls-art-2x.png")));
    }

    // The whole face with our artwork at both scales, for a person to look at.
    void screenshot_data() { controlsOverFace_data(); }
    void screenshot()
    {
        QFETCH(qreal, ratio);
        const QImage face = velmar::LoadBitmapResource(300, ratio);
        QVERIFY(!face.isNull());
        FacePanel panel(face);
        panel.GiveBackgrounds(face);
        panel.lcd->SetTime(1, 23, 45);
        panel.lcd->SetTrack(QStringLiteral("FLAC"));
        panel.seek->setMaximum(400);
        panel.seek->setValue(150);
        QImage shot(panel.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents. Filling it keeps leftover memory from counting as
        // colours below.
        shot.fill(Qt::black);
        panel.render(&shot);
        // Not blank: the face and the controls bring many colours.
        QSet<QRgb> colours;
        // Every third pixel each way is enough for the count: at 100 % that is still 216 by 178
        // samples.
        for (int y = 0; y < shot.height(); y += 3) {
            for (int x = 0; x < shot.width(); x += 3) {
                colours.insert(shot.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 200);
        QDir().mkpath(QStringLiteral(VELMAR_TEST_OUTPUT_DIR));
        // The ratio is cut to a whole number for the name, so the rows 1.0 and 2.0 write separate
        // files ending in 1x and 2x.
        const QString name = QStringLiteral(VELMAR_TEST_OUTPUT_DIR "/controls-face-%1x.png")
                                 .arg(static_cast<int>(ratio));
        QVERIFY(shot.save(name));
    }
};

VELMAR_CONTROLS_TEST_MAIN(ControlsRenderTest)
#include "ControlsRenderTest.moc"
