#pragma once

#include <QAbstractButton>

#include "app/controls/CBackgroundCopy.h"
#include "app/controls/CScaledImage.h"
#include "app/controls/IPseudoTransparentBackgroundControl.h"

namespace velmar {

// A transport button of the face: normal and pressed images over a copy of the face.
// Only the image's rectangle takes clicks (the rest of the window is dead), a
// double click counts as a second click, and the keyboard never operates it.
// `clicked` reports a click; CommandId() names the command. GUI thread only.
class CCustomButton : public QAbstractButton, public IPseudoTransparentBackgroundControl {
    Q_OBJECT

public:
    static constexpr int kStop = 32791;
    static constexpr int kPause = 32792;
    static constexpr int kPlay = 32793;
    static constexpr int kPrevious = 32794;
    static constexpr int kNext = 32795;
    static constexpr QSize kWindowSize{29, 25};

    // Loads the images of `commandId` (any unknown id gets the Stop images).
    explicit CCustomButton(int commandId, QWidget* parent = nullptr);

    void SetBackground(const QImage& face) override;
    int CommandId() const { return commandId_; }
    // Drawn pressed while held (the Pause button of a paused track).
    void SetHeld(bool held);
    bool Held() const { return held_; }
    QSize ImageSize() const { return imageSize_; }
    bool HasBackground() const { return background_.Present(); }
    QSize sizeHint() const override { return kWindowSize; }

    // Normal and pressed image numbers for a command id.
    static std::pair<int, int> ImageIds(int commandId);

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int commandId_;
    QSize imageSize_;
    bool held_ = false;
    CBackgroundCopy background_;
    CScaledImage normal_;
    CScaledImage pressed_;
};

}  // namespace velmar
