#include "CNameLabel.h"

#include "core/ShownText.h"

CNameLabel::CNameLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

CNameLabel::CNameLabel(const QString& text, QWidget* parent) : CNameLabel(parent)
{
    setText(text);
}

void CNameLabel::setText(const QString& text)
{
    QLabel::setText(ShownText::Line(text));
}
