#include "RangeSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace
{
// A sign and up to nine digits: any whole number an operator might type, and none that
// overflows an int.
bool LooksNumeric(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]{0,9}$"));
    return pattern.match(text).hasMatch();
}
} // namespace

RangeSpinBox::RangeSpinBox(QWidget* parent) : QSpinBox(parent)
{
    // The value changes when the text is confirmed, so that a refused text goes back to the
    // value from before the typing, not to a number on the way ("99" of "99999999").
    setKeyboardTracking(false);
}

bool RangeSpinBox::TextOutOfRange() const
{
    QString text = lineEdit()->text();
    int pos = 0;
    return QSpinBox::validate(text, pos) != QValidator::Acceptable;
}

void RangeSpinBox::RevertText()
{
    lineEdit()->setText(textFromValue(value()));
}

QValidator::State RangeSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state == QValidator::Invalid && LooksNumeric(input.trimmed()))
    {
        return QValidator::Intermediate;
    }
    return state;
}

void RangeSpinBox::fixup(QString&) const
{
    // Nothing is bent into the range: the text is refused as a whole or taken as it stands.
}

void RangeSpinBox::keyPressEvent(QKeyEvent* event)
{
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool refused = confirm && TextOutOfRange();
    QSpinBox::keyPressEvent(event);
    if (refused)
    {
        RevertText();
        emit sig_outOfRange();
    }
}

template <typename Handler> void RangeSpinBox::KeepingRefusedText(Handler handler)
{
    if (!TextOutOfRange())
    {
        handler(); // a number in range is taken, as by any spin box
        return;
    }
    const QString typed = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    handler();
    if (lineEdit()->text() != typed)
    {
        lineEdit()->setText(typed);
        lineEdit()->setCursorPosition(cursor);
    }
}

void RangeSpinBox::focusOutEvent(QFocusEvent* event)
{
    KeepingRefusedText([this, event] { QSpinBox::focusOutEvent(event); });
}

void RangeSpinBox::changeEvent(QEvent* event)
{
    // The spin box also takes its text in when its window stops being the active one.
    KeepingRefusedText([this, event] { QSpinBox::changeEvent(event); });
}
