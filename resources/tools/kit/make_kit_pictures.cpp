// Draws the control kit's and the client's skin pictures (buttons, tabs, the PTZ pad, tree and
// tool icons, section titles) into the resources folder. Run it again after changing a colour or a
// glyph:
//   g++ -std=c++17 -fPIC make_kit_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mkp
//   QT_QPA_PLATFORM=offscreen /tmp/mkp <repo>/resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <functional>

namespace
{
// The output folder. main sets it before the first picture is drawn, and save puts it in front of
// each relative path.
QString g_root;

// Control-room palette, shared with the pane grid: dark slate panels, cyan accent.
const QColor kDeep(0x0f, 0x12, 0x15);
const QColor kPanel(0x25, 0x2b, 0x32);
const QColor kPanelHover(0x2f, 0x38, 0x41);
const QColor kPanelPress(0x14, 0x4e, 0x5e);
const QColor kPanelCheck(0x10, 0x3f, 0x4c);
const QColor kPanelCheckHover(0x15, 0x54, 0x66);
const QColor kPanelDisabled(0x1d, 0x21, 0x26);
const QColor kBorder(0x38, 0x41, 0x4b);
const QColor kBorderHover(0x4a, 0x56, 0x63);
const QColor kAccent(0x2a, 0xa7, 0xc4);
const QColor kAccentLight(0x5f, 0xe3, 0xff);
const QColor kGlyph(0xb4, 0xbe, 0xc8);
const QColor kGlyphHover(0xff, 0xff, 0xff);
const QColor kGlyphDisabled(0x4f, 0x57, 0x60);
const QColor kRed(0xe8, 0x4a, 0x4f);
const QColor kGreen(0x3f, 0xb9, 0x50);
const QColor kAmber(0xf0, 0xb4, 0x29);

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Creates the missing folders on the way to the file. A picture that cannot be written ends the
// program through qFatal, so a run that finishes normally has written its whole set.
void save(const QImage& image, const QString& rel)
{
    const QString path = g_root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
}

// A new QImage holds undefined pixels, so it is cleared to transparent here; what a drawing leaves
// untouched, such as the corners outside a rounded face, then stays see-through.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The round cap matters beyond looks: the warning and information icons draw their dots with
// drawPoint, which gives a round dot of the pen's width only with this cap.
QPen pen(const QColor& c, qreal w = 1.6)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The three colours of one button state. The glyph colour is not used by face itself; the caller
// passes it on to whatever it draws on top.
struct Face
{
    QColor fill;
    QColor border;
    QColor glyph;
};

// A rounded button face with a faint top highlight.
void face(QPainter& p, const QRectF& r, const Face& f, qreal radius = 4)
{
    // Switched on here so that a caller that draws only a face need not do it. The setting stays
    // on the painter and also serves the glyph drawn afterwards.
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, f.fill.lighter(112));
    g.setColorAt(1, f.fill);
    p.setPen(QPen(f.border, 1));
    p.setBrush(g);
    // The half-pixel inset keeps the 1 pixel border inside the picture and on whole pixels: a 90 x
    // 28 button is outlined from 0.5 to 89.5 and from 0.5 to 27.5.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Four states of a plain button and four of its checked twin.
const Face kFaces[8] = {
    {kPanel, kBorder, kGlyph},                                            // normal
    {kPanelHover, kBorderHover, kGlyphHover},                             // hover
    {kPanelPress, kAccent, kGlyphHover},                                  // pressed
    {kPanelDisabled, QColor(0x2a, 0x30, 0x38), kGlyphDisabled},           // disabled
    {kPanelCheck, kAccent, kAccentLight},                                 // checked
    {kPanelCheckHover, kAccentLight, kGlyphHover},                        // checked, hover
    {QColor(0x0c, 0x34, 0x40), kAccent, kAccentLight},                    // checked, pressed
    {QColor(0x1a, 0x2a, 0x30), QColor(0x24, 0x41, 0x4a), kGlyphDisabled}, // checked, disabled
};
// File name endings in the order of kFaces; the two arrays must change together. Index i % 4 is
// the mouse state and i >= 4 the checked twin, so index 5 is the hovered checked button. Sets with
// four states use only the first half.
const char* const kStateNames[8] = {"normal",      "hover",      "click",      "disable",
                                    "checknormal", "checkhover", "checkclick", "checkdisable"};

// Writes one file per state, named base_state.png. Without a glyph the face stays blank. With
// states 4 the checked pictures are left out; more than 8 would run past kFaces and kStateNames.
void buttonSet(const QString& base, QSize size, const Glyph& glyph = nullptr, qreal radius = 4,
               int states = 8)
{
    for (int i = 0; i < states; ++i)
    {
        QImage image = canvas(size.width(), size.height());
        QPainter p(&image);
        face(p, QRectF(0, 0, size.width(), size.height()), kFaces[i], radius);
        if (glyph)
            glyph(p, QRectF(0, 0, size.width(), size.height()), kFaces[i].glyph);
        p.end();
        save(image, QStringLiteral("%1_%2.png").arg(base, QLatin1String(kStateNames[i])));
    }
}

// A primary (accent-filled) button.
void primarySet(const QString& base, QSize size)
{
    // In the order normal, hover, pressed, disabled, matching the first four state names. The
    // normal fill is darker than the plain accent so that hovering has room to brighten it.
    const Face faces[4] = {{kAccent.darker(115), kAccent, Qt::white},
                           {kAccent, kAccentLight, Qt::white},
                           {kPanelPress, kAccent, Qt::white},
                           {kPanelDisabled, QColor(0x2a, 0x30, 0x38), kGlyphDisabled}};
    for (int i = 0; i < 4; ++i)
    {
        QImage image = canvas(size.width(), size.height());
        QPainter p(&image);
        face(p, QRectF(0, 0, size.width(), size.height()), faces[i], 4);
        p.end();
        save(image, QStringLiteral("%1_%2.png").arg(base, QLatin1String(kStateNames[i])));
    }
}

// Window buttons: flat until hovered; the close button turns red.
void windowButtonSet(const QString& base, QSize size, const Glyph& glyph, bool danger, bool checkable)
{
    const int states = checkable ? 8 : 4;
    for (int i = 0; i < states; ++i)
    {
        QImage image = canvas(size.width(), size.height());
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Folds the checked states onto the plain ones for the background, so state 5 is filled
        // like state 1. In states 0 and 3 the fill stays transparent and the title bar shows
        // through.
        const int s = i % 4;
        QColor fill = Qt::transparent;
        if (s == 1)
            fill = danger ? kRed : kPanelHover;
        else if (s == 2)
            fill = danger ? kRed.darker(130) : kPanelPress;
        p.fillRect(image.rect(), fill);
        const QColor c = s == 3 ? kGlyphDisabled : (s == 0 ? kGlyph : kGlyphHover);
        // The checked states are told apart by the glyph: it takes the light accent in place of
        // the state's own colour.
        glyph(p, QRectF(0, 0, size.width(), size.height()), i >= 4 ? kAccentLight : c);
        p.end();
        save(image, QStringLiteral("%1_%2.png").arg(base, QLatin1String(kStateNames[i])));
    }
}

// A rectangle of the given size around the middle of r. For r of 36 x 30 and a size of 10 x 10 the
// centre is (18, 15) and the result runs from (13, 10) to (23, 20).
QRectF centred(const QRectF& r, qreal w, qreal h)
{
    return QRectF(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
}

// size is the full length of each stroke, before the round caps add to it. The fourth parameter
// keeps the function from fitting the Glyph type directly, so button sets wrap it in a lambda.
void glyphPlus(QPainter& p, const QRectF& r, const QColor& c, qreal size = 8)
{
    p.setPen(pen(c, 1.8));
    const QPointF m = r.center();
    p.drawLine(QPointF(m.x() - size / 2, m.y()), QPointF(m.x() + size / 2, m.y()));
    p.drawLine(QPointF(m.x(), m.y() - size / 2), QPointF(m.x(), m.y() + size / 2));
}

// Uses the same pen and length as glyphPlus, so that the two buttons of a pair match.
void glyphMinus(QPainter& p, const QRectF& r, const QColor& c, qreal size = 8)
{
    p.setPen(pen(c, 1.8));
    const QPointF m = r.center();
    p.drawLine(QPointF(m.x() - size / 2, m.y()), QPointF(m.x() + size / 2, m.y()));
}

// size is the side of the box the strokes cross, not their length: for 10 each diagonal is about
// 14.1 long.
void glyphCross(QPainter& p, const QRectF& r, const QColor& c, qreal size = 8, qreal width = 1.6)
{
    p.setPen(pen(c, width));
    const QRectF b = centred(r, size, size);
    p.drawLine(b.topLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomLeft());
}

// Check boxes drawn by picture buttons, in the colours of the style sheet's check-box rule: a
// light frame on a dark well, filled with the accent and ticked when checked. Drawn at the size
// the boxes have, because a larger button face scaled down to a box loses its frame.
void checkBoxSet(const QString& base)
{
    const QColor tickDisabled(0x6e, 0x7a, 0x86);
    // Here the glyph entry is the colour of the tick. The unchecked states hold a transparent one,
    // and the tick is not drawn for them in any case.
    const Face faces[8] = {
        {QColor(0x12, 0x16, 0x1a), QColor(0x87, 0x96, 0xa5), Qt::transparent}, // normal
        {QColor(0x12, 0x16, 0x1a), kAccentLight, Qt::transparent},             // hover
        {kPanelPress, kAccent, Qt::transparent},                               // pressed
        {kPanelDisabled, kBorderHover, Qt::transparent},                       // disabled
        {kAccent, kAccentLight, kDeep},                                        // checked
        {kAccent.lighter(118), QColor(0xe6, 0xf9, 0xff), kDeep},               // checked, hover
        {kAccent.darker(125), kAccentLight, kDeep},                            // checked, pressed
        {QColor(0x38, 0x41, 0x4b), kBorderHover, tickDisabled},                // checked, disabled
    };
    const int side = 16;
    for (int i = 0; i < 8; ++i)
    {
        QImage image = canvas(side, side);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(faces[i].border, 1));
        p.setBrush(faces[i].fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 3, 3);
        if (i >= 4)
        {
            // The style sheet's tick, at the place it has inside a styled box.
            p.setPen(pen(faces[i].glyph, 2.2));
            // The same tick as kit_check, moved by (2, 2), the margin of a 12 pixel picture
            // centred in a 16 pixel box: (2, 6.2) becomes (4, 8.2) and (10, 2.8) becomes (12,
            // 4.8). Change both together, or the two kinds of check box will differ.
            p.drawPolyline(QPolygonF{QPointF(4, 8.2), QPointF(7, 11.2), QPointF(12, 4.8)});
        }
        p.end();
        save(image, QStringLiteral("%1_%2.png").arg(base, QLatin1String(kStateNames[i])));
    }
}

// ---------------------------------------------------------------- buttons
void makeButtons()
{
    // Text buttons of pages and dialogs (scaled to the button by the picture button).
    buttonSet("buttons/kit_btn", QSize(90, 28));
    buttonSet("buttons/kit_mini", QSize(64, 24), nullptr, 3);
    primarySet("buttons/kit_primary", QSize(120, 32));
    // The text buttons of the login, lock, password, message and version boxes: their style
    // sheet repeats the picture instead of scaling it, so it is drawn at the buttons' 81 x 31.
    buttonSet("buttons/kit_dlgbtn", QSize(81, 31));

    // The main window's system buttons.
    windowButtonSet(
        "buttons/kit_sys_min", QSize(36, 30),
        [](QPainter& p, const QRectF& r, const QColor& c)
        {
            p.setPen(pen(c, 1.4));
            p.drawLine(QPointF(r.center().x() - 6, r.center().y() + 1),
                       QPointF(r.center().x() + 6, r.center().y() + 1));
        },
        false, false);
    windowButtonSet(
        "buttons/kit_sys_close", QSize(36, 30),
        [](QPainter& p, const QRectF& r, const QColor& c) { glyphCross(p, r, c, 10, 1.4); }, true, false);
    // Drawn here and not through windowButtonSet, because the shape changes between unchecked and
    // checked, and a Glyph is told only the colour, not the state.
    for (int i = 0; i < 8; ++i)
    {
        // Maximise (unchecked) and restore (checked).
        QImage image = canvas(36, 30);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const int s = i % 4;
        if (s == 1)
            p.fillRect(image.rect(), kPanelHover);
        else if (s == 2)
            p.fillRect(image.rect(), kPanelPress);
        const QColor c = s == 3 ? kGlyphDisabled : (s == 0 ? kGlyph : kGlyphHover);
        p.setPen(pen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        if (i < 4)
        {
            p.drawRect(QRectF(12.5, 9.5, 11, 11));
        }
        else
        {
            p.drawRect(QRectF(11.5, 12.5, 10, 9));
            // The visible edges of the window behind: the line starts on the top of the front
            // frame at y 12.5, goes round, and ends on its right side at x 21.5 (11.5 + 10), so
            // nothing is drawn across the front frame.
            p.drawPolyline(QPolygonF({QPointF(14.5, 12.5), QPointF(14.5, 9.5), QPointF(24.5, 9.5),
                                      QPointF(24.5, 18.5), QPointF(21.5, 18.5)}));
        }
        p.end();
        save(image, QStringLiteral("buttons/kit_sys_max_%1.png").arg(QLatin1String(kStateNames[i])));
    }
    // The only one of the window buttons made here through windowButtonSet that is checkable, so
    // it gets eight pictures; the minimise and close buttons get four.
    windowButtonSet(
        "buttons/kit_sys_menu", QSize(36, 30),
        [](QPainter& p, const QRectF& r, const QColor& c)
        {
            p.setPen(pen(c, 1.4));
            for (int k = -1; k <= 1; ++k)
                p.drawLine(QPointF(r.center().x() - 6, r.center().y() + k * 4),
                           QPointF(r.center().x() + 6, r.center().y() + k * 4));
        },
        false, true);

    // On/off switches.
    for (int i = 0; i < 8; ++i)
    {
        QImage image = canvas(44, 22);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = i >= 4;
        const int s = i % 4;
        // Hover and pressed shift the track colour of the current position, so on and off stay
        // distinguishable under the mouse. Disabled replaces the colour altogether, again with one
        // value for each position.
        QColor track = on ? kAccent : QColor(0x3a, 0x43, 0x4d);
        if (s == 1)
            track = track.lighter(118);
        if (s == 2)
            track = track.darker(120);
        if (s == 3)
            track = on ? QColor(0x1f, 0x4a, 0x55) : kPanelDisabled;
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(QRectF(1, 3, 42, 16), 8, 8);
        p.setBrush(s == 3 ? kGlyphDisabled : QColor(0xf4, 0xf7, 0xfa));
        // The knob's place shows the position: x 3 when off, x 24 when on. Its 14 pixels lie
        // centred on the 16 pixel track, with 1 pixel above and below.
        p.drawEllipse(QRectF(on ? 24 : 3, 4, 14, 14));
        p.end();
        save(image, QStringLiteral("buttons/kit_onoff_%1.png").arg(QLatin1String(kStateNames[i])));
    }

    // Small step buttons (slider, PTZ speed and zoom): round with a glyph.
    auto roundSet = [](const QString& base, int d, bool plus)
    {
        for (int i = 0; i < 4; ++i)
        {
            QImage image = canvas(d, d);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(kFaces[i].border, 1));
            p.setBrush(kFaces[i].fill);
            p.drawEllipse(QRectF(0.5, 0.5, d - 1, d - 1));
            const QRectF r(0, 0, d, d);
            plus ? glyphPlus(p, r, kFaces[i].glyph, d * 0.45) : glyphMinus(p, r, kFaces[i].glyph, d * 0.45);
            p.end();
            save(image, QStringLiteral("%1_%2.png").arg(base, QLatin1String(kStateNames[i])));
        }
    };
    roundSet("buttons/kit_slider_add", 16, true);
    roundSet("buttons/kit_slider_sub", 16, false);
    roundSet("buttons/kit_ptz_add", 22, true);
    roundSet("buttons/kit_ptz_sub", 22, false);

    // The add buttons of the lists: a dashed outline with a plus.
    for (int i = 0; i < 4; ++i)
    {
        QImage image = canvas(160, 24);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Three outline colours serve four states: hover and pressed share the accent and differ
        // only in the fill, a see-through accent against the solid pressed colour.
        QPen dash(i == 3 ? kGlyphDisabled : (i == 0 ? kBorderHover : kAccent), 1, Qt::DashLine);
        p.setPen(dash);
        p.setBrush(i == 2 ? kPanelPress : (i == 1 ? QColor(0x2a, 0xa7, 0xc4, 40) : Qt::transparent));
        p.drawRoundedRect(QRectF(0.5, 0.5, 159, 23), 4, 4);
        // The plus takes its colour from kFaces, so its four states match those of the ordinary
        // buttons although the outline has its own colours.
        glyphPlus(p, QRectF(0, 0, 160, 24), kFaces[i].glyph, 10);
        p.end();
        save(image, QStringLiteral("buttons/kit_additem_%1.png").arg(QLatin1String(kStateNames[i])));
    }
    // The last argument limits the set to the plain states, as for a button that cannot be
    // checked. The weekday and check-box sets below write all eight.
    buttonSet(
        "buttons/kit_addcamera", QSize(26, 24),
        [](QPainter& p, const QRectF& r, const QColor& c) { glyphPlus(p, r, c, 10); }, 4, 4);
    buttonSet("buttons/kit_weekday", QSize(40, 24), nullptr, 3);
    checkBoxSet("buttons/kit_chk");

    // Tool-box titles: uniform across so that they tile to any width.
    const int heights[3] = {32, 28, 28};
    for (int type = 0; type < 3; ++type)
    {
        const int h = heights[type];
        // These names have their own order, with checked at index 2 and disable at 3, and must not
        // be replaced by kStateNames, where index 2 is the click state.
        const char* names[4] = {"normal", "hover", "checked", "disable"};
        for (int s = 0; s < 4; ++s)
        {
            QImage image = canvas(160, h);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, h);
            QColor top = type == 0 ? QColor(0x2b, 0x32, 0x3a) : QColor(0x22, 0x28, 0x2f);
            QColor bottom = type == 0 ? QColor(0x22, 0x28, 0x2f) : QColor(0x1c, 0x21, 0x27);
            if (s == 1)
            {
                top = top.lighter(115);
                bottom = bottom.lighter(115);
            }
            else if (s == 2)
            {
                top = QColor(0x15, 0x4a, 0x58);
                bottom = QColor(0x10, 0x3a, 0x46);
            }
            else if (s == 3)
            {
                // Equal colours at both ends turn the gradient into a flat fill, so the disabled
                // title looks level.
                top = bottom = kPanelDisabled;
            }
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.fillRect(image.rect(), g);
            p.fillRect(QRect(0, 0, 160, 1), QColor(255, 255, 255, 14));
            // The bottom line is 1 pixel of the deep colour, or 2 pixels of accent when checked:
            // for a height of 32 it covers y 31, or y 30 and 31.
            p.fillRect(QRect(0, h - (s == 2 ? 2 : 1), 160, s == 2 ? 2 : 1), s == 2 ? kAccent : kDeep);
            p.end();
            save(image, QStringLiteral("buttons/kit_tab%1_%2.png").arg(type).arg(QLatin1String(names[s])));
        }
    }
}

// ---------------------------------------------------------------- PTZ pad
void makePtzPad()
{
    const int size = 127;
    const qreal c = 62; // the pad's circle centre is (outer radius, outer radius)
    const qreal outer = 62;
    const qreal inner = 25;
    const char* names[4] = {"normal", "hover", "checked", "disable"};
    for (int s = 0; s < 4; ++s)
    {
        QImage image = canvas(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient's centre lies 20 above the pad's centre, so the ring looks lit from above.
        // Its radius of 80.6 is larger than the pad, which keeps the change of colour gentle.
        QRadialGradient ring(QPointF(c, c - 20), outer * 1.3);
        QColor a = QColor(0x33, 0x3b, 0x45);
        QColor b = QColor(0x1c, 0x21, 0x27);
        if (s == 1)
        {
            a = a.lighter(125);
            b = b.lighter(130);
        }
        else if (s == 2)
        {
            a = QColor(0x1b, 0x62, 0x75);
            b = QColor(0x0f, 0x38, 0x44);
        }
        else if (s == 3)
        {
            a = b = kPanelDisabled;
        }
        ring.setColorAt(0, a);
        ring.setColorAt(1, b);
        p.setPen(QPen(s == 2 ? kAccent : kBorder, 1.2));
        p.setBrush(ring);
        // The radius is reduced by 0.8 so that the outline, 1.2 wide, stays inside the picture: it
        // reaches 61.2 + 0.6 = 61.8 from a centre that is 62 from the left and top edges.
        p.drawEllipse(QPointF(c, c), outer - 0.8, outer - 0.8);

        // Sector separators.
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        for (int k = 0; k < 8; ++k)
        {
            // Angles here start at the top and run clockwise, hence plus sine for x and minus
            // cosine for y. The offset of 22.5 puts the lines between the arrows, which stand at
            // multiples of 45.
            const qreal ang = qDegreesToRadians(22.5 + 45.0 * k);
            p.drawLine(QPointF(c + inner * qSin(ang), c - inner * qCos(ang)),
                       QPointF(c + (outer - 2) * qSin(ang), c - (outer - 2) * qCos(ang)));
        }
        // Arrows at the middle of each sector.
        const QColor arrow =
            s == 3 ? kGlyphDisabled : (s == 0 ? kGlyph : (s == 2 ? kAccentLight : kGlyphHover));
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        for (int k = 0; k < 8; ++k)
        {
            const qreal ang = qDegreesToRadians(45.0 * k);
            // Slightly outside the middle of the ring: (25 + 62) / 2 + 2 = 45.5. The first arrow,
            // k = 0, is therefore centred at (62, 16.5).
            const qreal rr = (inner + outer) / 2 + 2;
            const QPointF m(c + rr * qSin(ang), c - rr * qCos(ang));
            // Even k are up, right, down and left, which get larger arrows than the diagonals.
            const qreal len = k % 2 ? 5 : 6.5;
            QPolygonF tri;
            const QPointF dir(qSin(ang), -qCos(ang));
            // At right angles to dir, so one formula draws the triangle in any direction. For the
            // upward arrow of length 6.5 the tip is at y 10 and the base 3.9 below the middle, 5.2
            // to each side.
            const QPointF side(-dir.y(), dir.x());
            tri << m + dir * len << m - dir * len * 0.6 + side * len * 0.8
                << m - dir * len * 0.6 - side * len * 0.8;
            p.drawPolygon(tri);
        }
        // Centre button.
        QRadialGradient hub(QPointF(c, c - 8), inner * 1.4);
        // Outside the checked state the hub reuses the ring's colours a and b, so it follows the
        // hover and disabled changes without values of its own.
        hub.setColorAt(0, s == 2 ? QColor(0x2a, 0x8f, 0xa8) : a.lighter(120));
        hub.setColorAt(1, s == 2 ? QColor(0x12, 0x45, 0x53) : b);
        p.setPen(QPen(s == 2 ? kAccentLight : QColor(0x0b, 0x0e, 0x11), 1.2));
        p.setBrush(hub);
        p.drawEllipse(QPointF(c, c), inner - 1, inner - 1);
        p.setPen(pen(arrow, 1.6));
        p.setBrush(Qt::NoBrush);
        // A target mark: a ring of radius 7 and four short strokes from 8 to 11, all inside the
        // hub's radius of 24. It takes the arrows' colour, so it changes with the state too.
        p.drawEllipse(QPointF(c, c), 7, 7);
        p.drawLine(QPointF(c, c - 11), QPointF(c, c - 8));
        p.drawLine(QPointF(c, c + 8), QPointF(c, c + 11));
        p.drawLine(QPointF(c - 11, c), QPointF(c - 8, c));
        p.drawLine(QPointF(c + 8, c), QPointF(c + 11, c));
        p.end();
        save(image, QStringLiteral("buttons/kit_ptzpad_%1.png").arg(QLatin1String(names[s])));
    }
}

// ---------------------------------------------------------------- icons
void icon(const QString& name, int w, int h, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    // The drawing callback runs before this function returns, which is why the callers' lambdas
    // may capture their loop variables and local colours by reference. It gets the full picture
    // area and a painter with antialiasing already on.
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(0, 0, w, h));
    p.end();
    save(image, QStringLiteral("icons/%1.png").arg(name));
}

// Laid out for a 16 x 16 picture. The case is filled with its own outline colour at alpha 60, so
// one colour gives both frame and tint; the lamp is passed separately and tells online from
// offline.
void recorder(QPainter& p, const QColor& body, const QColor& led)
{
    p.setPen(QPen(body, 1.2));
    p.setBrush(QColor(body.red(), body.green(), body.blue(), 60));
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(led);
    p.drawEllipse(QRectF(11, 7, 2.4, 2.4));
    p.setBrush(body);
    p.drawRect(QRectF(3.5, 7.5, 5, 1));
}

void boxCamera(QPainter& p, const QColor& body, const QColor& mark)
{
    p.setPen(QPen(body, 1.2));
    p.setBrush(QColor(body.red(), body.green(), body.blue(), 60));
    p.drawRoundedRect(QRectF(1.5, 5, 9.5, 6.5), 1.5, 1.5);
    p.drawPolygon(QPolygonF({QPointF(11, 7), QPointF(14.5, 5.2), QPointF(14.5, 11.3), QPointF(11, 9.5)}));
    // A default QColor() is invalid and means no mark; any real colour draws a dot at the top
    // right, used for the recording state.
    if (mark.isValid())
    {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(QRectF(10.5, 0.8, 5, 5));
    }
}

void domeCamera(QPainter& p, const QColor& body, const QColor& mark)
{
    p.setPen(QPen(body, 1.2));
    p.setBrush(QColor(body.red(), body.green(), body.blue(), 60));
    p.drawLine(QPointF(2, 4.5), QPointF(14, 4.5));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 180 degrees and spanning another 180 gives the lower half, with its flat side at
    // y 5.5, just under the ceiling plate at 4.5.
    p.drawChord(QRectF(3, -0.5, 10, 12), 180 * 16, 180 * 16);
    p.setBrush(body);
    p.drawEllipse(QRectF(6.8, 6.8, 2.4, 2.4));
    if (mark.isValid())
    {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        // The mark sits at the bottom right here, because the ceiling plate takes up the top of
        // the picture.
        p.drawEllipse(QRectF(11, 10.5, 5, 5));
    }
}

void bell(QPainter& p, const QRectF& r, const QColor& c, bool filled)
{
    // The shape is laid out on a 16 x 16 grid and scaled by the width alone, so r should be
    // square. A width of 17 gives a factor of 1.0625, which also thickens the pen.
    const qreal s = r.width() / 16.0;
    p.save();
    p.translate(r.topLeft());
    p.scale(s, s);
    QPainterPath path;
    path.moveTo(3, 12);
    path.lineTo(13, 12);
    path.cubicTo(11.5, 10.5, 12, 8, 12, 6.5);
    path.cubicTo(12, 3.5, 10, 2, 8, 2);
    path.cubicTo(6, 2, 4, 3.5, 4, 6.5);
    path.cubicTo(4, 8, 4.5, 10.5, 3, 12);
    p.setPen(pen(c, 1.2));
    p.setBrush(filled ? c : QColor(c.red(), c.green(), c.blue(), 50));
    p.drawPath(path);
    p.drawLine(QPointF(6.5, 14), QPointF(9.5, 14));
    // Undoes the move and the scaling; kit_alarm_notify draws its red dot in plain picture
    // coordinates afterwards and would otherwise misplace it.
    p.restore();
}

// Laid out on a 20 x 20 grid and scaled like bell. The sign chooses what stands in the lens: 0
// nothing, negative a minus, positive a plus, which is the minus with an upright stroke added.
void magnifier(QPainter& p, const QRectF& r, const QColor& c, int sign)
{
    const qreal s = r.width() / 20.0;
    p.save();
    p.translate(r.topLeft());
    p.scale(s, s);
    p.setPen(pen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 10, 10));
    p.drawLine(QPointF(11.8, 11.8), QPointF(16.5, 16.5));
    if (sign != 0)
    {
        p.setPen(pen(c, 1.5));
        p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        if (sign > 0)
            p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
    }
    p.restore();
}

void gear(QPainter& p, const QRectF& r, const QColor& c)
{
    const QPointF m = r.center();
    const qreal ro = r.width() * 0.42;
    const qreal ri = r.width() * 0.30;
    QPolygonF poly;
    for (int k = 0; k < 32; ++k)
    {
        const qreal ang = 2 * M_PI * k / 32;
        // Points go in pairs, two on the outer radius and two on the inner one: k 0 and 1 are
        // outer, 2 and 3 inner. The 32 points therefore make 8 teeth. For a width of 20 the radii
        // are 8.4 and 6.
        const qreal rad = (k / 2) % 2 ? ri : ro;
        poly << QPointF(m.x() + rad * qCos(ang), m.y() + rad * qSin(ang));
    }
    p.setPen(pen(c, 1.2));
    p.setBrush(QColor(c.red(), c.green(), c.blue(), 60));
    p.drawPolygon(poly);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, r.width() * 0.12, r.width() * 0.12);
}

void makeIcons()
{
    const QColor grey(0x8a, 0x96, 0xa3);
    // Device tree: group, recorders, channels, network cameras, alarms.
    icon("kit_tree_area", 16, 16,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(QPen(kAmber.darker(110), 1.1));
             p.setBrush(QColor(0xf0, 0xb4, 0x29, 90));
             p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5),
                                      QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
         });
    // The same drawing serves both states of the recorder; only the case colour and the lamp
    // change. The camera icons below follow the same pattern, with the mark for recording.
    icon("kit_tree_dvr_on", 16, 16, [&](QPainter& p, const QRectF&) { recorder(p, kGlyph, kGreen); });
    icon("kit_tree_dvr_off", 16, 16, [&](QPainter& p, const QRectF&) { recorder(p, kGlyphDisabled, kRed); });
    icon("kit_tree_cam_on", 16, 16, [&](QPainter& p, const QRectF&) { boxCamera(p, kGlyph, QColor()); });
    icon("kit_tree_cam_off", 16, 16,
         [&](QPainter& p, const QRectF&) { boxCamera(p, kGlyphDisabled, QColor()); });
    icon("kit_tree_cam_record", 16, 16, [&](QPainter& p, const QRectF&) { boxCamera(p, kGlyph, kRed); });
    icon("kit_tree_ipc_on", 16, 16, [&](QPainter& p, const QRectF&) { domeCamera(p, kGlyph, QColor()); });
    icon("kit_tree_ipc_off", 16, 16,
         [&](QPainter& p, const QRectF&) { domeCamera(p, kGlyphDisabled, QColor()); });
    icon("kit_tree_ipc_open", 16, 16,
         [&](QPainter& p, const QRectF&) { domeCamera(p, kAccentLight, QColor()); });
    icon("kit_tree_ipc_record", 16, 16, [&](QPainter& p, const QRectF&) { domeCamera(p, kGlyph, kRed); });
    icon("kit_tree_alarm_norm", 16, 16, [&](QPainter& p, const QRectF& r) { bell(p, r, kGlyph, false); });
    icon("kit_tree_alarm_open", 16, 16, [&](QPainter& p, const QRectF& r) { bell(p, r, kRed, true); });
    icon("kit_tree_alarm", 16, 16, [&](QPainter& p, const QRectF& r) { bell(p, r, kAmber, false); });

    // Tool icons.
    icon("kit_ipc", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             // The camera is laid out for 16 x 16; moving it by 2 centres it in the 20 x 20
             // picture. kit_camera_gray does the same.
             p.translate(2, 2);
             domeCamera(p, kGlyph, QColor());
         });
    icon("kit_warning", 48, 48,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(QPen(kAmber, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(QColor(0xf0, 0xb4, 0x29, 40));
             p.drawPolygon(QPolygonF({QPointF(24, 5), QPointF(44, 41), QPointF(4, 41)}));
             p.setPen(pen(kAmber, 3.5));
             p.drawLine(QPointF(24, 18), QPointF(24, 29));
             p.drawPoint(QPointF(24, 35));
         });
    icon("kit_info", 48, 48,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(QPen(kAccent, 2.5));
             p.setBrush(QColor(0x2a, 0xa7, 0xc4, 40));
             p.drawEllipse(QPointF(24, 24), 19, 19);
             p.setPen(pen(kAccentLight, 3.5));
             p.drawPoint(QPointF(24, 14.5));
             p.drawLine(QPointF(24, 21), QPointF(24, 34));
         });
    icon("kit_alarm_notify", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             // The bell is drawn into 17 x 17 so that the dot at the upper right can overlap its
             // shoulder. The dot comes last to lie on top.
             bell(p, QRectF(1, 2, 17, 17), kGlyph, false);
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QRectF(12, 1, 7, 7));
         });
    icon("kit_aperture", 20, 20,
         [&](QPainter& p, const QRectF& r)
         {
             p.setPen(pen(kGlyph, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(r.center(), 8, 8);
             for (int k = 0; k < 6; ++k)
             {
                 const qreal a = k * M_PI / 3;
                 // Each blade runs from radius 3.5 to the rim at radius 8, but ends 0.9 radians,
                 // about 52 degrees, further round. That slant makes the six lines look like a
                 // shutter and not like spokes.
                 p.drawLine(QPointF(10 + 3.5 * qCos(a), 10 + 3.5 * qSin(a)),
                            QPointF(10 + 8 * qCos(a + 0.9), 10 + 8 * qSin(a + 0.9)));
             }
         });
    icon("kit_aperture_narrow", 20, 20,
         [&](QPainter& p, const QRectF& r)
         {
             p.setPen(pen(kGlyph, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(r.center(), 8, 8);
             p.setBrush(kGlyph);
             p.drawEllipse(r.center(), 2.5, 2.5);
         });
    icon("kit_block", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.3));
             p.setBrush(QColor(0xb4, 0xbe, 0xc8, 40));
             p.drawRoundedRect(QRectF(3.5, 3.5, 13, 13), 2, 2);
             p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
         });
    icon("kit_camera_gray", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.translate(2, 2);
             boxCamera(p, grey, QColor());
         });
    icon("kit_close_gray", 16, 16, [&](QPainter& p, const QRectF& r) { glyphCross(p, r, kGlyph, 8, 1.5); });
    icon("kit_close_white", 16, 16,
         [&](QPainter& p, const QRectF& r) { glyphCross(p, r, Qt::white, 8, 1.5); });
    icon("kit_color_line", 200, 2,
         [&](QPainter& p, const QRectF& r)
         {
             QLinearGradient g(0, 0, 200, 0);
             // Both ends are the accent colour with alpha 0, so the line fades out to the left and
             // right and is solid only in the middle, at x 100.
             g.setColorAt(0, QColor(0x2a, 0xa7, 0xc4, 0));
             g.setColorAt(0.5, kAccent);
             g.setColorAt(1, QColor(0x2a, 0xa7, 0xc4, 0));
             p.fillRect(r, g);
         });
    icon("kit_config", 20, 20, [&](QPainter& p, const QRectF& r) { gear(p, r, kGlyph); });
    icon("kit_div1", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(3.5, 4.5, 13, 11), 1.5, 1.5);
         });
    icon("kit_div4", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(3.5, 4.5, 13, 11), 1.5, 1.5);
             p.drawLine(QPointF(10, 4.5), QPointF(10, 15.5));
             p.drawLine(QPointF(3.5, 10), QPointF(16.5, 10));
         });
    icon("kit_focus", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.4));
             for (QPointF c : {QPointF(3, 3), QPointF(17, 3), QPointF(3, 17), QPointF(17, 17)})
             {
                 // The strokes must point inwards from each corner: for (17, 3) dx is -4 and dy is
                 // 4, which draws to (13, 3) and (17, 7).
                 const qreal dx = c.x() < 10 ? 4 : -4;
                 const qreal dy = c.y() < 10 ? 4 : -4;
                 p.drawLine(c, c + QPointF(dx, 0));
                 p.drawLine(c, c + QPointF(0, dy));
             }
             p.drawEllipse(QPointF(10, 10), 2, 2);
         });
    icon("kit_map", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.3));
             p.setBrush(QColor(0xb4, 0xbe, 0xc8, 40));
             p.drawPolygon(QPolygonF({QPointF(2.5, 5), QPointF(7, 3), QPointF(13, 5), QPointF(17.5, 3),
                                      QPointF(17.5, 15), QPointF(13, 17), QPointF(7, 15), QPointF(2.5, 17)}));
             p.drawLine(QPointF(7, 3), QPointF(7, 15));
             p.drawLine(QPointF(13, 5), QPointF(13, 17));
         });
    // One pass writes kit_off, the next kit_on. The name and the drawing depend on the same
    // variable, so the two pictures differ only in track colour and knob position.
    for (int on = 0; on < 2; ++on)
        icon(on ? "kit_on" : "kit_off", 31, 17,
             [&](QPainter& p, const QRectF&)
             {
                 p.setPen(Qt::NoPen);
                 p.setBrush(on ? kAccent : QColor(0x3a, 0x43, 0x4d));
                 p.drawRoundedRect(QRectF(0.5, 1.5, 30, 14), 7, 7);
                 p.setBrush(QColor(0xf4, 0xf7, 0xfa));
                 p.drawEllipse(QRectF(on ? 17 : 2.5, 3, 11, 11));
             });
    icon("kit_preset_jump", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.4));
             p.drawLine(QPointF(3, 16), QPointF(14, 5));
             p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(14, 5), QPointF(14, 11)}));
             p.drawEllipse(QPointF(15.5, 15.5), 2, 2);
         });
    for (int pressed = 0; pressed < 2; ++pressed)
        icon(pressed ? "kit_save_pressed" : "kit_save", 20, 20,
             [&](QPainter& p, const QRectF&)
             {
                 const QColor c = pressed ? kAccentLight : kGlyph;
                 p.setPen(pen(c, 1.3));
                 p.setBrush(QColor(c.red(), c.green(), c.blue(), 40));
                 p.drawPolygon(QPolygonF({QPointF(3.5, 3.5), QPointF(14, 3.5), QPointF(16.5, 6),
                                          QPointF(16.5, 16.5), QPointF(3.5, 16.5)}));
                 p.drawRect(QRectF(6.5, 3.5, 6, 4));
                 p.drawRect(QRectF(6, 11, 8, 5.5));
             });
    icon("kit_search", 20, 20, [&](QPainter& p, const QRectF& r) { magnifier(p, r, kGlyph, 0); });
    icon("kit_zoomin", 20, 20, [&](QPainter& p, const QRectF& r) { magnifier(p, r, kGlyph, 1); });
    icon("kit_zoomout", 20, 20, [&](QPainter& p, const QRectF& r) { magnifier(p, r, kGlyph, -1); });
    icon("kit_zoom", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.4));
             p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)}));
             p.drawPolyline(QPolygonF({QPointF(17, 12), QPointF(17, 17), QPointF(12, 17)}));
             p.drawLine(QPointF(3, 3), QPointF(8.5, 8.5));
             p.drawLine(QPointF(17, 17), QPointF(11.5, 11.5));
         });
    icon("kit_slide_block", 10, 18,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(QPen(kAccent, 1));
             p.setBrush(QColor(0xdf, 0xe6, 0xec));
             p.drawRoundedRect(QRectF(0.5, 0.5, 9, 17), 3, 3);
         });
    icon("kit_snapshot", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(pen(kGlyph, 1.3));
             p.setBrush(QColor(0xb4, 0xbe, 0xc8, 40));
             p.drawRoundedRect(QRectF(2.5, 6, 15, 10.5), 2, 2);
             p.drawRect(QRectF(7, 3.5, 6, 2.5));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(10, 11.2), 3, 3);
         });
    icon("kit_stop", 20, 20,
         [&](QPainter& p, const QRectF&)
         {
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawRoundedRect(QRectF(5, 5, 10, 10), 2, 2);
         });
    // The storage plan's week table, drawn unscaled under its bars: hours along the top, seven
    // day rows of 30 pixels from y 27, the day's 24 hours over 539 pixels from x 36.
    icon("kit_storeplan_back", 650, 265,
         [&](QPainter& p, const QRectF& r)
         {
             p.fillRect(r, QColor(0x16, 0x1a, 0x1f));
             const int left = 36, top = 27, row = 30, span = 539;
             // Alternating shades separate the days. Seven rows of 30 from y 27 end at 237, which
             // leaves 28 pixels of plain ground below the table.
             for (int d = 0; d < 7; ++d)
                 p.fillRect(QRect(left, top + row * d, span, row),
                            d % 2 ? QColor(0x1b, 0x20, 0x26) : QColor(0x1f, 0x25, 0x2b));
             QFont font = p.font();
             font.setPixelSize(10);
             p.setFont(font);
             for (int h = 0; h <= 24; ++h)
             {
                 // Multiplying before dividing keeps the error under one pixel: hour 12 gives 36 +
                 // 269 = 305 and hour 24 exactly 36 + 539 = 575. Dividing first would give 22
                 // pixels an hour and end the day 11 pixels short.
                 const int x = left + h * span / 24;
                 // Every sixth hour gets the stronger line; h % 6 is 0 for 0, 6, 12, 18 and 24.
                 p.setPen(QPen(h % 6 ? QColor(0x2a, 0x30, 0x38) : kBorder, 1));
                 p.drawLine(x, top, x, top + 7 * row);
                 p.setPen(kGlyph);
                 // Only even hours are labelled. The text box is 24 wide and starts 12 left of the
                 // line, so the number is centred over it.
                 if (h % 2 == 0)
                     p.drawText(QRect(x - 12, 8, 24, 16), Qt::AlignCenter, QString::number(h));
             }
             p.setPen(QPen(kBorder, 1));
             // Drawn after the hour lines so that the frame covers their ends.
             p.drawRect(QRect(left, top, span, 7 * row));
         });
    icon("kit_title_back", 400, 30,
         [&](QPainter& p, const QRectF& r)
         {
             QLinearGradient g(0, 0, 0, 30);
             g.setColorAt(0, QColor(0x2b, 0x32, 0x3a));
             g.setColorAt(1, QColor(0x1f, 0x25, 0x2b));
             p.fillRect(r, g);
             p.fillRect(QRectF(0, 29, 400, 1), kDeep);
         });
    // Section titles (collapsed, expanded) and the highlight of list rows.
    for (int open = 0; open < 2; ++open)
        icon(open ? "kit_section_open" : "kit_section", 400, 26,
             [&](QPainter& p, const QRectF& r)
             {
                 QLinearGradient g(0, 0, 0, 26);
                 g.setColorAt(0, open ? QColor(0x1b, 0x4c, 0x5a) : QColor(0x2b, 0x32, 0x3a));
                 g.setColorAt(1, open ? QColor(0x12, 0x3a, 0x45) : QColor(0x22, 0x28, 0x2f));
                 p.fillRect(r, g);
                 // The 3 pixel bar at the left edge shows the state together with the ground:
                 // accent when open, grey when collapsed. kit_subitem has a bar of the same width.
                 p.fillRect(QRectF(0, 0, 3, 26), open ? kAccent : kBorderHover);
                 p.fillRect(QRectF(0, 25, 400, 1), kDeep);
             });
    icon("kit_subitem", 220, 26,
         [&](QPainter& p, const QRectF& r)
         {
             QLinearGradient g(0, 0, 220, 0);
             // The highlight keeps some transparency over its whole width, falling from alpha 120
             // at the left to 25 at the right, so the list's ground shows through.
             g.setColorAt(0, QColor(0x2a, 0xa7, 0xc4, 120));
             g.setColorAt(1, QColor(0x2a, 0xa7, 0xc4, 25));
             p.fillRect(r, g);
             p.fillRect(QRectF(0, 0, 3, 26), kAccentLight);
         });
}

// ---------------------------------------------------------------- marks of the style sheet
// The tick of a checked box and the arrows of drop-down lists and spin boxes, which the
// application style sheet names: without them a styled box or list draws no mark at all.
void makeControlMarks()
{
    const QColor light(0xe6, 0xec, 0xf1);
    const QColor quiet(0x6e, 0x7a, 0x86);
    // Two passes, one with an empty suffix for the normal marks and one with _disabled, so each
    // mark exists under both names. The light colour reaches only the arrows; the normal tick
    // chooses its own below.
    for (const auto& [suffix, colour] :
         {std::pair{QString(), light}, std::pair{QStringLiteral("_disabled"), quiet}})
    {
        icon("kit_check" + suffix, 12, 12,
             [&](QPainter& p, const QRectF&)
             {
                 // Dark on the accent fill of a checked box: white on cyan would be too faint.
                 p.setPen(pen(suffix.isEmpty() ? kDeep : colour, 2.2));
                 p.drawPolyline(QPolygonF{QPointF(2, 6.2), QPointF(5, 9.2), QPointF(10, 2.8)});
             });
        icon("kit_arrow_down" + suffix, 10, 6,
             [&](QPainter& p, const QRectF&)
             {
                 p.setPen(Qt::NoPen);
                 p.setBrush(colour);
                 // The arrow fills its 10 x 6 picture from edge to edge, so there is no margin to
                 // allow for when it is placed. The upward arrow is the same triangle mirrored top
                 // to bottom.
                 p.drawPolygon(QPolygonF{QPointF(0, 0), QPointF(10, 0), QPointF(5, 6)});
             });
        icon("kit_arrow_up" + suffix, 10, 6,
             [&](QPainter& p, const QRectF&)
             {
                 p.setPen(Qt::NoPen);
                 p.setBrush(colour);
                 p.drawPolygon(QPolygonF{QPointF(0, 6), QPointF(10, 6), QPointF(5, 0)});
             });
    }
}

// ---------------------------------------------------------------- large pictures
void makeBackdrops()
{
    // The login dialog's backdrop and the product word mark. The backdrop covers the whole
    // 428 x 308 dialog: the style sheet repeats a smaller picture, which shows as a seam.
    QImage back = canvas(480, 320);
    {
        // The painter lives in its own block so that it is finished before the picture is saved
        // below; the other two pictures are built the same way.
        QPainter p(&back);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 480, 300);
        g.setColorAt(0, QColor(0x1d, 0x24, 0x2b));
        g.setColorAt(1, QColor(0x0f, 0x12, 0x15));
        p.fillRect(back.rect(), g);
        p.setPen(QPen(QColor(0x2a, 0xa7, 0xc4, 22), 1));
        // Fourteen faint rings around a point near the top right, with radii from 30 to 30 + 13 *
        // 26 = 368. The larger ones run out of the picture and are cut off at its edge.
        for (int k = 0; k < 14; ++k)
            p.drawEllipse(QPointF(420, 40), 30 + k * 26, 30 + k * 26);
    }
    save(back, "loginDlg_back.png");

    QImage mark = canvas(180, 40);
    {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAccent, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(20, 20), 13, 13);
        p.setBrush(kAccentLight);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(20, 20), 5, 5);
        // No font family is named, so the letters come from the default font of the machine that
        // runs the program and may look different on another one. The size is in pixels, which
        // keeps it independent of the screen's resolution.
        QFont f;
        f.setPixelSize(22);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        p.setFont(f);
        p.setPen(QColor(0xe6, 0xec, 0xf1));
        // The text starts at x 42, to the right of the ring, which ends at 20 + 13 plus half its
        // pen, about 34. It is centred over the full height of 40, level with the ring's centre at
        // y 20.
        p.drawText(QRectF(42, 0, 138, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("VISTREL"));
    }
    save(mark, "NVRLogoText.png");

    // The program's icon in the desktop's menu: the word mark's ring on a panel.
    QImage appIcon = canvas(128, 128);
    {
        QPainter p(&appIcon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kPanel);
        p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
        p.setPen(QPen(kAccent, 10));
        p.setBrush(Qt::NoBrush);
        // About three times the word mark's ring: radius 40 against 13, and 15 against 5 for the
        // dot. The pen grows fourfold, from 2.5 to 10, so that the ring stays visible when the
        // icon is shown small.
        p.drawEllipse(QPointF(64, 64), 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentLight);
        p.drawEllipse(QPointF(64, 64), 15, 15);
    }
    save(appIcon, "vistrel.png");
}
} // namespace

// The five groups do not depend on one another; each draws and saves its own files. Returns 2 when
// no folder is given, before anything is written.
int main(int argc, char** argv)
{
    // Needed before any text is drawn, as in the week table and the word mark, because Qt's fonts
    // are set up by the application object. It also removes Qt's own options from argc, so it must
    // come before the count is checked.
    QGuiApplication app(argc, argv);
    if (argc < 2)
    {
        qWarning("usage: make_kit_pictures <resources folder>");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    makeButtons();
    makePtzPad();
    makeIcons();
    makeControlMarks();
    makeBackdrops();
    return 0;
}
