/*
 * Builds the pad from nine full-size buttons stacked at the same place, each masked to its own
 * polygon. The constructor takes pictures and radii from KitSkin, computes an outer and an inner
 * ring of points, and joins them into eight sectors and a centre. The command values are not set
 * here, and a button sends no sig_btnClick until setState() gives it one.
 */
#include "CPTZButtons.h"

#include "CPushButton.h"
#include "KitSkin.h"

#include <QPolygon>
#include <QRegion>
#include <cmath>

CPTZButtons::CPTZButtons(QWidget* parent) : QWidget(parent)
{
    QString normal, hover, checked, disable;
    KitSkin::checkButtonStyle(QStringLiteral("PTZ_DIRECTION"), normal, hover, checked, disable,
                              QStringLiteral("PicSetting.Conf"));
    setStyleSheet(
        QStringLiteral("QToolButton{background-image:url(%1);} "
                       "QToolButton:hover{background-image:url(%2);}")
            .arg(normal, hover) +
        QStringLiteral("\t\t") +
        QStringLiteral("QToolButton:pressed,QToolButton:checked{background-image:url(%1);}").arg(checked));

    // makeButton() sizes each button from this, so it has to be set before the first one is made.
    m_padSize = KitSkin::ptzPadSize();
    setFixedSize(m_padSize);

    const int outer = KitSkin::ptzOuterRadius();
    // Both rings share the centre (outer, outer), so equal indices lie on one spoke. A sector
    // takes three neighbouring outer points, then the same three inner ones backwards, which
    // closes the outline without crossing itself.
    const QVector<QPoint> O = circlePoints(outer, outer);
    const QVector<QPoint> I = circlePoints(KitSkin::ptzInnerRadius(), outer);
    auto poly = [&](std::initializer_list<QPoint> pts) { return QPolygon(QVector<QPoint>(pts)); };

    m_btnUp = makeButton(poly({O[13], O[0], O[1], I[1], I[0], I[13]}));
    m_btnUpRight = makeButton(poly({O[1], O[2], O[3], I[3], I[2], I[1]}));
    m_btnRight = makeButton(poly({O[3], O[4], O[7], I[7], I[4], I[3]}));
    m_btnDownRight = makeButton(poly({O[7], O[6], O[5], I[5], I[6], I[7]}));
    m_btnDown = makeButton(poly({O[5], O[8], O[9], I[9], I[8], I[5]}));
    m_btnDownLeft = makeButton(poly({O[9], O[10], O[11], I[11], I[10], I[9]}));
    m_btnLeft = makeButton(poly({O[11], O[12], O[15], I[15], I[12], I[11]}));
    m_btnUpLeft = makeButton(poly({O[13], O[14], O[15], I[15], I[14], I[13]}));
    m_btnCenter = makeButton(poly({I[0], I[1], I[2], I[3], I[4], I[7], I[6], I[5], I[8], I[9], I[10], I[11],
                                   I[12], I[15], I[14], I[13]}));
    m_btnCenter->setCheckable(true);
    m_btnCenter->setToggleMode(true);
}

CPushButton* CPTZButtons::makeButton(const QPolygon& shape)
{
    auto* button = new CPushButton(this);
    button->setFixedSize(m_padSize);
    button->move(0, 0);
    // The buttons overlap completely; the mask alone decides where each is drawn and which clicks
    // reach it.
    button->setMask(QRegion(shape, Qt::OddEvenFill));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
    return button;
}

QVector<QPoint> CPTZButtons::circlePoints(int r, int c)
{
    constexpr int n = 8;
    constexpr double pi = 3.1415927;
    const double step = pi / n;
    QVector<QPoint> p(16);
    double angle = 0;
    double fx[4];
    double fy[4];
    for (int i = 0; i < 4; ++i)
    {
        fx[i] = r * std::sin(angle);
        fy[i] = r * std::cos(angle);
        angle += step;
    }
    // Each angle is mirrored into four quadrants, so the indices do not run round the circle:
    // clockwise they go 0-4, 7, 6, 5, 8-12, 15, 14, 13. With r = c = 100, j = 1 gives x = 38 and y
    // = 92, hence p[1] = (138, 8) and p[5] = (138, 192), next to the bottom.
    for (int j = 1; j <= 3; ++j)
    {
        const int x = static_cast<int>(std::lround(fx[j]));
        const int y = static_cast<int>(std::lround(fy[j]));
        p[j] = QPoint(c + x, c - y);
        p[4 + j] = QPoint(c + x, c + y);
        p[8 + j] = QPoint(c - x, c + y);
        p[12 + j] = QPoint(c - x, c - y);
    }
    p[0] = QPoint(c, c - r);
    p[4] = QPoint(c + r, c);
    p[8] = QPoint(c, c + r);
    p[12] = QPoint(c - r, c);
    return p;
}
