/*
 * Draws a list button in two layers: the base class paints border and background from the style
 * sheet, then the button's own text goes on top in textColor(), inside textRect(). The press
 * handler here only emits a signal, so the check state, the bold font and the attached widget
 * change together when the owner calls setChecked().
 */
#include "CMyToolButton.h"

#include "KitSkin.h"

#include "core/ShownText.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

Q_LOGGING_CATEGORY(lcKitButton, "vistrel.widgets.button")

static QString rgbText(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

CMyToolButton::CMyToolButton(const QString& text, QWidget* widget)
    : QToolButton(nullptr), m_text(text), m_shownText(ShownText::Line(text)), m_widget(widget),
      m_normalColor(KitSkin::subSideItemColor()), m_selectedColor(KitSkin::subSideItemSelColor())
{
    qCDebug(lcKitButton) << text;
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton{border:%1px solid %2;color:%3;}")
                      .arg(KitSkin::subSideItemBorder())
                      .arg(rgbText(KitSkin::listItemBorderColor()), rgbText(m_normalColor)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFixedHeight(30);
}

QRect CMyToolButton::textRect() const
{
    // Ten pixels stay free at each side: a button 200 wide has 180 for text. Derived buttons may
    // narrow this.
    return QRect(10, 0, width() - 20, height());
}

void CMyToolButton::setText(const QString& text)
{
    // The base button is not given the text, or it would paint it a second time.
    m_text = text;
    m_shownText = ShownText::Line(text);
    update();
}

QColor CMyToolButton::textColor() const
{
    if (isChecked() || m_hovered)
        return QColor(m_selectedColor);
    // Read from the palette so that the resting colour follows the style sheet in force, not the
    // one set at construction.
    return palette().color(QPalette::ButtonText);
}

// Qt's setChecked() is not virtual: a call through a base class pointer changes the check state
// but neither the font nor the attached widget.
void CMyToolButton::setChecked(bool checked)
{
    if (m_widget)
        m_widget->setVisible(checked);
    QFont f = font();
    f.setBold(checked);
    setFont(f);
    QToolButton::setChecked(checked);
}

void CMyToolButton::setWidget(QWidget* widget)
{
    m_widget = widget;
    if (m_widget)
        m_widget->hide();
}

void CMyToolButton::setStyleSheetParam(int border, QRgb borderColor, QRgb textColor)
{
    setStyleSheet(tr("QToolButton{border:%1px solid %2;color:%3;}")
                      .arg(border)
                      .arg(rgbText(borderColor), rgbText(textColor)));
}

void CMyToolButton::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called, so this press neither sets the button down nor leads to a
    // click.
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CMyToolButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void CMyToolButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void CMyToolButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(textColor());
    // A text longer than its room ends in an ellipsis rather than under what lies beside it.
    const QRect room = textRect();
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, room.width()));
}
