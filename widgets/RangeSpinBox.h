// A spin box that lets the operator type any whole number and refuses one outside its range
// openly: QSpinBox alone drops the keystrokes that would leave the range, so "-7" becomes 7 and
// "99999999" becomes 99 without a word. Here such a text stays as typed until it is used: Return
// in the field takes it back to the box's value and says so with sig_outOfRange, and a button
// that reads the box asks TextOutOfRange first. Leaving the field keeps the text and says nothing:
// the operator may be switching to another window or opening a pop-up, and comes back to it.
#pragma once

#include <QSpinBox>

class RangeSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit RangeSpinBox(QWidget* parent = nullptr);

    // True when the text in the field is a number outside the range, or no number at all.
    bool TextOutOfRange() const;
    // Shows the value again in place of a refused text.
    void RevertText();

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void sig_outOfRange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Runs the spin box's own handling of a focus or window change, which would put the value
    // back in place of a refused text without a word, and keeps that text as typed.
    template <typename Handler> void KeepingRefusedText(Handler handler);
};
