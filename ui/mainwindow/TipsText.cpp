#include "ui/mainwindow/TipsText.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

TipsText::TipsText(QWidget* parent) : QLabel(parent)
{
    // Texts are shown as written: a name in a file that looks like markup is a name.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

const TipsText::Laid& TipsText::LaidAt(int width) const
{
    if (m_laid.width == width && m_laid.font == font() && m_laid.text == text())
        return m_laid;
    m_laid = Laid{width, text(), font(), {}, {}, 0};
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(layoutDirection());
    // Lines stand as a plain label places them: the font's leading between them, each on a whole
    // pixel.
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
    {
        auto layout = std::make_unique<QTextLayout>(paragraph, font());
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        {
            line.setLineWidth(qMax(0, width));
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        m_laid.paragraphs.push_back(std::move(layout));
        m_laid.bottoms.append(height);
    }
    m_laid.height = int(std::ceil(height));
    return m_laid;
}

int TipsText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return LaidAt(width - margins.left() - margins.right() - 2 * margin()).height + margins.top() +
           margins.bottom() + 2 * margin();
}

QSize TipsText::sizeHint() const
{
    return QSize(width(), heightForWidth(width()));
}

QSize TipsText::minimumSizeHint() const
{
    // Any width: the box gives it the width of its place.
    return QSize(0, 0);
}

void TipsText::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect place = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const Laid& laid = LaidAt(place.width());
    // A text shorter than its place stands where the alignment puts it, as on a plain label.
    qreal top = place.top();
    if (alignment() & Qt::AlignVCenter)
        top += qMax(0, place.height() - laid.height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += qMax(0, place.height() - laid.height);
    painter.setPen(palette().color(foregroundRole()));
    const qreal from = event->rect().top() - top;
    const qreal to = event->rect().bottom() + 1 - top;
    // Only the paragraphs that reach into the part to paint.
    auto first = std::upper_bound(laid.bottoms.cbegin(), laid.bottoms.cend(), from);
    for (qsizetype i = first - laid.bottoms.cbegin(); i < laid.bottoms.size(); ++i)
    {
        const QTextLayout& layout = *laid.paragraphs[size_t(i)];
        if (layout.lineCount() > 0 && layout.lineAt(0).y() > to)
            break;
        layout.draw(&painter, QPointF(place.left(), top));
    }
}
