#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace velmar {

// The modeless, resizable error window: every reported text on a line of
// its own until the user closes it; closing empties the text and hides the
// window, so the next error shows alone. User-interface thread only.
class CDlgErrorNotify : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEditId = 1031;
    static constexpr int kCloseId = 8;
    static constexpr int kMinWidth = 200;
    static constexpr int kMinHeight = 150;

    explicit CDlgErrorNotify(QWidget* owner = nullptr);

    void Append(const QString& text);
    const QString& Text() const { return text_; }
    QPlainTextEdit* Edit() const { return edit_; }
    QPushButton* CloseButton() const { return close_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QPlainTextEdit* edit_;
    QPushButton* close_;
    QString text_;
};

}  // namespace velmar
