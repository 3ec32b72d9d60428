// Draws Tessel's skin pictures (tool-bar buttons, icons, PTZ cursors, the pane background and the
// timeline thumb) into the resources folder. Run it again after changing a colour or a glyph:
//   g++ -std=c++17 -fPIC make_tessel_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mtp
//   QT_QPA_PLATFORM=offscreen /tmp/mtp <repo>/resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace
{
// Set once in main, before the first picture is saved. Save puts it in front of the relative
// names, so nothing may be saved earlier.
QString g_root;

// Control-room palette: dark slate panels, cyan accent (the active-pane border), red for recording.
const QColor kPanel(0x25, 0x2b, 0x32);
const QColor kPanelHover(0x33, 0x3c, 0x47);
const QColor kPanelPress(0x14, 0x4e, 0x5e);
const QColor kPanelCheck(0x10, 0x3f, 0x4c);
const QColor kPanelDisabled(0x1d, 0x21, 0x26);
const QColor kGlyph(0xb4, 0xbe, 0xc8);
const QColor kGlyphHover(0xff, 0xff, 0xff);
const QColor kAccent(0x3f, 0xd2, 0xf2);
const QColor kGlyphDisabled(0x4f, 0x57, 0x60);
const QColor kRed(0xe8, 0x4a, 0x4f);

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Takes a path relative to g_root, such as "tessel/play_normal.png". QImage::save does not create
// folders, so the missing ones are made first; the file format follows from the name's suffix.
void Save(const QImage& image, const QString& relative)
{
    const QString path = g_root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
}

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Clearing them keeps everything outside the drawn
    // shape transparent, such as the corners beyond a rounded plate.
    image.fill(Qt::transparent);
    return image;
}

// One state picture of a button: rounded plate and glyph.
QImage Button(int w, int h, const QColor& plate, const QColor& border, const QColor& glyphColour, const Glyph& glyph)
{
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 is centred on the path, so the half-pixel inset makes the border fill whole
    // pixels. At w = 28 the rectangle runs from 0.5 to 27.5 and the stroke covers 0 to 1 and 27 to
    // 28.
    QRectF r(0.5, 0.5, w - 1, h - 1);
    QLinearGradient g(0, 0, 0, h);
    // The top edge is 12 percent brighter than the plate colour and fades to the plain colour at
    // the bottom, which gives the button a slight bulge.
    g.setColorAt(0, plate.lighter(112));
    g.setColorAt(1, plate);
    p.setBrush(g);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(r, 4, 4);
    // The glyph gets the whole canvas, not the inset rectangle, so its centre is exactly (14, 12)
    // on a 28 × 24 button. The plate's pen and gradient brush are still set on the painter, so a
    // glyph must choose its own before drawing.
    glyph(p, QRectF(0, 0, w, h), glyphColour);
    return image;
}

// One row of the state tables below. The suffix ends up in the file name, and the three colours go
// to Button in the same order.
struct State
{
    const char* suffix;
    QColor plate;
    QColor border;
    QColor glyph;
};

// The glyph colour doubles as a mark of the state: the alarm stop button below compares it with
// kGlyph to recognise the normal row.
const State kStates[] = {
    {"normal", kPanel, QColor(0x38, 0x41, 0x4b), kGlyph},
    {"hover", kPanelHover, QColor(0x4d, 0x5a, 0x66), kGlyphHover},
    {"click", kPanelPress, kAccent.darker(130), kGlyphHover},
    {"disable", kPanelDisabled, QColor(0x2a, 0x30, 0x36), kGlyphDisabled},
};
// The disabled row has the same colours as the plain disabled one, so a checked and an unchecked
// disabled button differ only in their glyph.
const State kCheckStates[] = {
    {"checknormal", kPanelCheck, kAccent.darker(150), kAccent},
    {"checkhover", kPanelCheck.lighter(130), kAccent, kAccent.lighter(120)},
    {"checkclick", kPanelPress, kAccent, kGlyphHover},
    {"checkdisable", kPanelDisabled, QColor(0x2a, 0x30, 0x36), kGlyphDisabled},
};

// Writes name_<state>.png for the four plain states and, with `checkGlyph`, the four checked ones.
void ButtonSet(const QString& name, int w, int h, const Glyph& glyph, const Glyph& checkGlyph = nullptr)
{
    // For "wnd4" this writes tessel/wnd4_normal.png, wnd4_hover.png, wnd4_click.png and
    // wnd4_disable.png.
    for (const State& s : kStates)
        Save(Button(w, h, s.plate, s.border, s.glyph, glyph), QStringLiteral("tessel/%1_%2.png").arg(name, s.suffix));
    // The nullptr default makes an empty std::function, which tests false, so a button without a
    // checked look gets four files and not eight. Calling an empty one would throw.
    if (checkGlyph)
        for (const State& s : kCheckStates)
            Save(Button(w, h, s.plate, s.border, s.glyph, checkGlyph),
                 QStringLiteral("tessel/%1_%2.png").arg(name, s.suffix));
}

// A miniature of a pane layout: cells given as (column, row, span) on a g × g grid.
Glyph LayoutGlyph(int g, const QList<QVector<int>>& cells)
{
    // The grid size and the cells are captured by value because the returned glyph outlives the
    // arguments, which are often temporaries.
    return [g, cells](QPainter& p, const QRectF& r, const QColor& c)
    {
        // The miniature takes 16 × 13 pixels in the middle of the button, whatever the button's
        // size. On a 4 × 4 grid one cell is then 4 wide and 3.25 high.
        const QRectF box(r.center().x() - 8, r.center().y() - 6.5, 16, 13);
        const double cw = box.width() / g;
        const double ch = box.height() / g;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (const QVector<int>& cell : cells)
        {
            // The span counts for both directions, so a cell covers as many rows as columns. {0,
            // 0, 3} on a 4 × 4 grid becomes a block of 12 × 9.75 pixels in the upper left.
            QRectF cr(box.left() + cell[0] * cw, box.top() + cell[1] * ch, cw * cell[2], ch * cell[2]);
            // Taking 0.6 off each side leaves a gap of 1.2 between neighbours, which keeps the
            // panes apart even at 16 cells.
            p.drawRoundedRect(cr.adjusted(0.6, 0.6, -0.6, -0.6), 0.8, 0.8);
        }
    };
}

// Lists the cells row by row, each with span 1. For g = 2 the result is (0,0), (1,0), (0,1),
// (1,1).
QList<QVector<int>> SquareCells(int g)
{
    QList<QVector<int>> cells;
    for (int i = 0; i < g * g; ++i)
        cells.append({i % g, i / g, 1});
    return cells;
}

// Draws with the pen and brush already on the painter, so the caller sets the colour first.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.drawPath(path);
}

// Turns a function that needs only a centre point into a Glyph. It sets the state's colour as a
// solid brush without an outline, so one shape serves all states of a button.
Glyph Filled(const std::function<void(QPainter&, const QPointF&)>& draw)
{
    // The shape function is copied into the glyph, since the argument may be a temporary lambda
    // that is gone by the time Button runs.
    return [draw](QPainter& p, const QRectF& r, const QColor& c)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        draw(p, r.center());
    };
}

void Chevron(QPainter& p, const QPointF& o, bool left, const QColor& c)
{
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the plate's gradient brush would still be active, and drawPath would close the
    // open path and fill it.
    p.setBrush(Qt::NoBrush);
    // The sign mirrors the arrow about its centre. With left, d is 1 and the tip lies at x - 2.5;
    // otherwise d is -1 and the tip lies at x + 2.5.
    const double d = left ? 1 : -1;
    QPainterPath path;
    path.moveTo(o.x() + 2.5 * d, o.y() - 5);
    path.lineTo(o.x() - 2.5 * d, o.y());
    path.lineTo(o.x() + 2.5 * d, o.y() + 5);
    p.drawPath(path);
}

// The factor s scales the offsets, the body and the pen width together, so the same drawing serves
// the small buttons at 1.0 and the pane background at 3.2. The body runs from 4 above o to 6 below
// it.
void Camera(QPainter& p, const QPointF& o, const QColor& c, double s)
{
    p.setPen(QPen(c, 1.6 * s));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x() - 7 * s, o.y() - 4 * s, 14 * s, 10 * s), 2 * s, 2 * s);
    // The lens sits one unit below o because that is the middle of the body: halfway between -4
    // and +6.
    p.drawEllipse(QPointF(o.x(), o.y() + 1 * s), 2.8 * s, 2.8 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The hump ends at -3.6, just below the body's top edge at -4, so the two shapes overlap and
    // no gap shows.
    p.drawRoundedRect(QRectF(o.x() - 3 * s, o.y() - 6.2 * s, 6 * s, 2.6 * s), 1, 1);
}

// The cone ends half a pixel right of o, which leaves the right half of an icon free for the sound
// waves or the cross that the callers add.
void Speaker(QPainter& p, const QPointF& o, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(o.x() - 7, o.y() - 2.5);
    path.lineTo(o.x() - 4, o.y() - 2.5);
    path.lineTo(o.x() + 0.5, o.y() - 6.5);
    path.lineTo(o.x() + 0.5, o.y() + 6.5);
    path.lineTo(o.x() - 4, o.y() + 2.5);
    path.lineTo(o.x() - 7, o.y() + 2.5);
    path.closeSubpath();
    p.drawPath(path);
}

// Like Button but without a plate or states: one square, transparent picture. The drawing function
// gets the exact centre, (9, 9) for size 18, and picks its own colours.
QImage Icon(int size, const std::function<void(QPainter&, const QPointF&)>& draw)
{
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QPointF(size / 2.0, size / 2.0));
    return image;
}

// A PTZ cursor: an arrow pointing at `angle` degrees (0 = right, 90 = down) with a dark outline.
QImage ArrowCursor(double angle)
{
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the middle before the rotation, so the arrow turns about the cursor's
    // centre. In the opposite order the offset itself would be rotated and the arrow would leave
    // the canvas for most angles.
    p.translate(16, 16);
    // The y axis points down, so positive angles turn clockwise. At 90 the tip at (12, 0) moves to
    // (0, 12), which is pixel (16, 28).
    p.rotate(angle);
    QPainterPath path;
    // The outline points right, which is angle 0. It is symmetric about the x axis, so the arrow
    // looks the same in every direction.
    path.moveTo(12, 0);
    path.lineTo(2, -8);
    path.lineTo(2, -3.5);
    path.lineTo(-9, -3.5);
    path.lineTo(-9, 3.5);
    path.lineTo(2, 3.5);
    path.lineTo(2, 8);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x0b, 0x0e, 0x11), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kAccent);
    p.drawPath(path);
    return image;
}
} // namespace

// Takes the resources folder as its one argument and writes all pictures below it, replacing files
// of the same name.
int main(int argc, char** argv)
{
    // The constructor removes the options Qt itself understands from argc and argv, so the
    // arguments are checked after it.
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 1;
    // The command line arrives in the system's local encoding, hence fromLocal8Bit.
    g_root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    // Live tool bar: pane-count, more and page buttons (28 × 24, background pictures).
    const struct
    {
        const char* name;
        Glyph glyph;
    } layouts[] = {
        {"wnd1", LayoutGlyph(1, SquareCells(1))},
        {"wnd4", LayoutGlyph(2, SquareCells(2))},
        {"wnd6", LayoutGlyph(3, {{0, 0, 2}, {2, 0, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}})},
        {"wnd8", LayoutGlyph(4, {{0, 0, 3}, {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}})},
        {"wnd9", LayoutGlyph(3, SquareCells(3))},
        {"wnd16", LayoutGlyph(4, SquareCells(4))},
    };
    // The cells of each layout fill its grid completely, and their number matches the name. For
    // wnd6, one cell of span 2 covers 4 squares and five single ones cover the other 5 of the 3 ×
    // 3 grid.
    for (const auto& l : layouts)
        ButtonSet(QLatin1String(l.name), 28, 24, l.glyph);
    ButtonSet(QStringLiteral("wndmore"), 28, 24,
              [](QPainter& p, const QRectF& r, const QColor& c)
              {
                  p.setPen(Qt::NoPen);
                  p.setBrush(c);
                  // Three dots, 5 pixels apart; on this button they land at x = 9, 14 and 19.
                  for (int i = -1; i <= 1; ++i)
                      p.drawEllipse(QPointF(r.center().x() + i * 5, r.center().y()), 1.8, 1.8);
              });
    ButtonSet(QStringLiteral("pageprev"), 28, 24,
              [](QPainter& p, const QRectF& r, const QColor& c) { Chevron(p, r.center(), true, c); });
    ButtonSet(QStringLiteral("pagenext"), 28, 24,
              [](QPainter& p, const QRectF& r, const QColor& c) { Chevron(p, r.center(), false, c); });

    // Playback tool bar (27 × 27, background pictures).
    const Glyph play = Filled([](QPainter& p, const QPointF& o)
                              { Triangle(p, {o.x() - 4, o.y() - 6}, {o.x() + 6, o.y()}, {o.x() - 4, o.y() + 6}); });
    // Two bars of width 3.6, mirrored about the centre: -5 to -1.4 and 1.4 to 5.
    const Glyph pause = Filled(
        [](QPainter& p, const QPointF& o)
        {
            p.drawRoundedRect(QRectF(o.x() - 5, o.y() - 6, 3.6, 12), 1, 1);
            p.drawRoundedRect(QRectF(o.x() + 1.4, o.y() - 6, 3.6, 12), 1, 1);
        });
    // The checked pictures show the pause bars, so the checked state stands for running playback.
    ButtonSet(QStringLiteral("play"), 27, 27, play, pause);
    ButtonSet(QStringLiteral("slow"), 27, 27,
              Filled(
                  [](QPainter& p, const QPointF& o)
                  {
                      // Both triangles point left and meet at the centre line, 14 pixels wide in
                      // all. The button "fast" below is the mirror image.
                      Triangle(p, {o.x(), o.y() - 5}, {o.x() - 7, o.y()}, {o.x(), o.y() + 5});
                      Triangle(p, {o.x() + 7, o.y() - 5}, {o.x(), o.y()}, {o.x() + 7, o.y() + 5});
                  }));
    ButtonSet(QStringLiteral("fast"), 27, 27,
              Filled(
                  [](QPainter& p, const QPointF& o)
                  {
                      Triangle(p, {o.x() - 7, o.y() - 5}, {o.x(), o.y()}, {o.x() - 7, o.y() + 5});
                      Triangle(p, {o.x(), o.y() - 5}, {o.x() + 7, o.y()}, {o.x(), o.y() + 5});
                  }));
    ButtonSet(QStringLiteral("stop"), 27, 27,
              Filled([](QPainter& p, const QPointF& o) { p.drawRoundedRect(QRectF(o.x() - 5, o.y() - 5, 10, 10), 1.5, 1.5); }));
    ButtonSet(QStringLiteral("open"), 27, 27,
              [](QPainter& p, const QRectF& r, const QColor& c)
              {
                  const QPointF o = r.center();
                  p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                  p.setBrush(Qt::NoBrush);
                  QPainterPath path;
                  // The back of the folder with its tab is an open line. It is drawn without a
                  // brush, otherwise its inside would be filled too.
                  path.moveTo(o.x() - 7, o.y() + 5);
                  path.lineTo(o.x() - 7, o.y() - 5);
                  path.lineTo(o.x() - 2.5, o.y() - 5);
                  path.lineTo(o.x() - 1, o.y() - 3);
                  path.lineTo(o.x() + 6, o.y() - 3);
                  path.lineTo(o.x() + 6, o.y() - 1);
                  p.drawPath(path);
                  QPainterPath front;
                  front.moveTo(o.x() - 7, o.y() + 5);
                  front.lineTo(o.x() - 4.5, o.y() - 1);
                  front.lineTo(o.x() + 8, o.y() - 1);
                  front.lineTo(o.x() + 5.5, o.y() + 5);
                  front.closeSubpath();
                  // The brush is switched on only now, so the front flap is solid and stands out
                  // from the outlined back.
                  p.setBrush(c);
                  p.drawPath(front);
              });
    ButtonSet(QStringLiteral("snapshot"), 27, 27,
              [](QPainter& p, const QRectF& r, const QColor& c) { Camera(p, r.center(), c, 1.0); });
    // Only the ring follows the state colour; the dot stays red in all states, the disabled one
    // included.
    const Glyph clip = [](QPainter& p, const QRectF& r, const QColor& c)
    {
        p.setPen(QPen(c, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.center(), 6.5, 6.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(r.center(), 3.5, 3.5);
    };
    // The checked version fills the whole ring with red, which sets it apart from the small dot at
    // a glance.
    const Glyph clipOn = [](QPainter& p, const QRectF& r, const QColor& c)
    {
        p.setPen(QPen(c, 1.6));
        p.setBrush(kRed);
        p.drawEllipse(r.center(), 6.5, 6.5);
    };
    ButtonSet(QStringLiteral("save"), 27, 27, clip, clipOn);
    ButtonSet(QStringLiteral("switchbar"), 27, 27,
              [](QPainter& p, const QRectF& r, const QColor& c)
              {
                  const QPointF o = r.center();
                  p.setPen(QPen(c, 1.4));
                  p.setBrush(Qt::NoBrush);
                  p.drawRect(QRectF(o.x() - 7.5, o.y() - 2, 15, 4));
                  // Five marks with a step of 3.75 span exactly the 15 pixels of the bar, so the
                  // first and last line up with its ends.
                  for (int i = 0; i <= 4; ++i)
                      p.drawLine(QPointF(o.x() - 7.5 + i * 3.75, o.y() - 6), QPointF(o.x() - 7.5 + i * 3.75, o.y() - 3.5));
                  p.setPen(Qt::NoPen);
                  p.setBrush(c);
                  // A pointer below the bar, tip up and 2 pixels right of the centre.
                  Triangle(p, {o.x() - 1, o.y() + 7}, {o.x() + 2, o.y() + 3}, {o.x() + 5, o.y() + 7});
              });
    ButtonSet(QStringLiteral("view4"), 27, 27, LayoutGlyph(2, SquareCells(2)));
    ButtonSet(QStringLiteral("view8"), 27, 27,
              LayoutGlyph(4, {{0, 0, 3}, {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}}));

    // Alarm pane stop button (drawn behind the button, scaled to it).
    ButtonSet(QStringLiteral("alarmstop"), 18, 18,
              [](QPainter& p, const QRectF& r, const QColor& c)
              {
                  const QPointF o = r.center();
                  // Among the four plain states only the normal one passes kGlyph, so the cross is
                  // light red there and takes the state's own colour on hover, click and disable.
                  // Giving another state the same glyph colour would turn it red as well.
                  p.setPen(QPen(c == kGlyph ? kRed.lighter(120) : c, 1.8, Qt::SolidLine, Qt::RoundCap));
                  p.drawLine(QPointF(o.x() - 3.5, o.y() - 3.5), QPointF(o.x() + 3.5, o.y() + 3.5));
                  p.drawLine(QPointF(o.x() + 3.5, o.y() - 3.5), QPointF(o.x() - 3.5, o.y() + 3.5));
              });

    // Icons of the live tool bar and the playback panes (18 × 18).
    Save(Icon(18, [](QPainter& p, const QPointF& o)
              {
                  // The icons have no state variants, so they use palette colours directly.
                  p.setPen(Qt::NoPen);
                  p.setBrush(kGlyph);
                  p.drawRoundedRect(QRectF(o.x() - 5.5, o.y() - 5.5, 11, 11), 2, 2);
              }),
         QStringLiteral("tessel/icon_stop.png"));
    Save(Icon(18, [](QPainter& p, const QPointF& o) { Camera(p, QPointF(o.x(), o.y() + 0.5), kGlyph, 1.0); }),
         QStringLiteral("tessel/icon_snapshot.png"));
    Save(Icon(18, [](QPainter& p, const QPointF& o)
              {
                  p.setPen(QPen(kRed.lighter(115), 1.5));
                  p.setBrush(Qt::NoBrush);
                  p.drawEllipse(o, 6.5, 6.5);
                  p.setPen(Qt::NoPen);
                  p.setBrush(kRed);
                  p.drawEllipse(o, 4, 4);
              }),
         QStringLiteral("tessel/icon_record.png"));
    Save(Icon(18, [](QPainter& p, const QPointF& o)
              {
                  // Same ring as the record icon, but grey and with a square inside.
                  p.setPen(QPen(kGlyph, 1.5));
                  p.setBrush(Qt::NoBrush);
                  p.drawEllipse(o, 6.5, 6.5);
                  p.setPen(Qt::NoPen);
                  p.setBrush(kGlyph);
                  p.drawRoundedRect(QRectF(o.x() - 3, o.y() - 3, 6, 6), 1, 1);
              }),
         QStringLiteral("tessel/icon_unrecord.png"));
    Save(Icon(18, [](QPainter& p, const QPointF& o)
              {
                  Speaker(p, QPointF(o.x() - 1, o.y()), kAccent);
                  p.setPen(QPen(kAccent, 1.4, Qt::SolidLine, Qt::RoundCap));
                  p.setBrush(Qt::NoBrush);
                  // drawArc counts in sixteenths of a degree, from three o'clock and
                  // counter-clockwise. Starting at -50 and spanning 100 gives a wave centred on
                  // the right-hand side; the second call repeats it with radius 7 in place of 4.
                  p.drawArc(QRectF(o.x() - 4, o.y() - 4, 8, 8), -50 * 16, 100 * 16);
                  p.drawArc(QRectF(o.x() - 7, o.y() - 7, 14, 14), -50 * 16, 100 * 16);
              }),
         QStringLiteral("tessel/icon_audio.png"));
    Save(Icon(18, [](QPainter& p, const QPointF& o)
              {
                  Speaker(p, QPointF(o.x() - 1, o.y()), kGlyph);
                  p.setPen(QPen(kGlyph, 1.4, Qt::SolidLine, Qt::RoundCap));
                  p.drawLine(QPointF(o.x() + 2.5, o.y() - 3), QPointF(o.x() + 7.5, o.y() + 3));
                  p.drawLine(QPointF(o.x() + 7.5, o.y() - 3), QPointF(o.x() + 2.5, o.y() + 3));
              }),
         QStringLiteral("tessel/icon_unaudio.png"));
    Save(Icon(14, [](QPainter& p, const QPointF& o)
              {
                  p.setPen(Qt::NoPen);
                  p.setBrush(kGlyph);
                  for (int i = 0; i < 8; ++i)
                  {
                      // Translation and rotation add up on the painter. Saving and restoring
                      // around each tooth lets the next one start from the plain canvas, and the
                      // discs below are placed in canvas coordinates.
                      p.save();
                      p.translate(o);
                      p.rotate(i * 45);
                      // Each tooth reaches from 6.5 to 3.5 outside the centre. The disc has a
                      // radius of 4.6, so it covers the inner ends and joins the teeth to a wheel.
                      p.drawRect(QRectF(-1.3, -6.5, 2.6, 3));
                      p.restore();
                  }
                  p.drawEllipse(o, 4.6, 4.6);
                  // The hole is painted in the panel colour and is not transparent, so it blends
                  // in only on a kPanel background.
                  p.setBrush(kPanel);
                  p.drawEllipse(o, 1.8, 1.8);
              }),
         QStringLiteral("tessel/icon_config.png"));

    // PTZ cursors: eight directions, the centre and the drag cursor.
    const struct
    {
        const char* name;
        // Degrees as ArrowCursor takes them: because y grows downwards, up is -90 and the upper
        // diagonals are negative too.
        double angle;
    } arrows[] = {{"up", -90},        {"down", 90},       {"left", 180},     {"right", 0},
                  {"leftup", -135},   {"leftdown", 135},  {"rightup", -45},  {"rightdown", 45}};
    for (const auto& a : arrows)
        Save(ArrowCursor(a.angle), QStringLiteral("tessel/cursor_%1.png").arg(QLatin1String(a.name)));
    {
        QImage image = Canvas(32, 32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The wide dark ring goes first and the thinner cyan one on top at the same radius. Dark
        // covers 6 to 10 from the centre and cyan 7 to 9, which leaves a one-pixel rim on both
        // sides that stays visible on bright video.
        p.setPen(QPen(QColor(0x0b, 0x0e, 0x11), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 8, 8);
        p.setPen(QPen(kAccent, 2));
        p.drawEllipse(QPointF(16, 16), 8, 8);
        p.setPen(QPen(QColor(0x0b, 0x0e, 0x11), 1));
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
        Save(image, QStringLiteral("tessel/cursor_center.png"));
    }
    {
        QImage image = Canvas(32, 32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // One arrow drawn four times, a quarter turn apart. The shafts begin 1.8 from the centre,
        // where they meet to form a cross.
        for (int i = 0; i < 4; ++i)
        {
            p.save();
            p.translate(16, 16);
            p.rotate(i * 90);
            p.setPen(QPen(QColor(0x0b, 0x0e, 0x11), 1.6));
            p.setBrush(kAccent);
            QPainterPath path;
            path.moveTo(13, 0);
            path.lineTo(8, -5);
            path.lineTo(8, -1.8);
            path.lineTo(1.8, -1.8);
            path.lineTo(1.8, 1.8);
            path.lineTo(8, 1.8);
            path.lineTo(8, 5);
            path.closeSubpath();
            p.drawPath(path);
            p.restore();
        }
        Save(image, QStringLiteral("tessel/cursor_drag.png"));
    }

    // Background of an empty pane: deep slate with a faint camera mark.
    {
        // This picture is opaque, so it has no alpha channel and needs no clearing: the gradient
        // fill below covers every pixel.
        QImage image(480, 270, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The radius of 300 is larger than the distance to the corners, about 275, so the
        // darkening runs smoothly to the edge without a flat ring.
        QRadialGradient g(240, 135, 300);
        g.setColorAt(0, QColor(0x1c, 0x22, 0x29));
        g.setColorAt(1, QColor(0x0e, 0x11, 0x14));
        p.fillRect(image.rect(), g);
        Camera(p, QPointF(240, 128), QColor(0x2c, 0x35, 0x3f), 3.2);
        Save(image, QStringLiteral("wndBackGround.png"));
    }

    // Timeline thumb: a small cyan pointer whose transparent corners shape the widget.
    {
        QImage image = Canvas(11, 14);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The coordinates stay half a pixel inside the 11 × 14 canvas so the one-pixel outline is
        // not cut off. The tip sits at x = 5.5, the exact middle of the odd width.
        path.moveTo(5.5, 0.5);
        path.lineTo(10.5, 5.5);
        path.lineTo(10.5, 13.5);
        path.lineTo(0.5, 13.5);
        path.lineTo(0.5, 5.5);
        path.closeSubpath();
        p.setPen(QPen(QColor(0x0b, 0x3a, 0x46), 1));
        QLinearGradient fill(0, 0, 0, 14);
        fill.setColorAt(0, kAccent.lighter(115));
        fill.setColorAt(1, kAccent.darker(125));
        p.setBrush(fill);
        p.drawPath(path);
        Save(image, QStringLiteral("buttons/PlaybackThumb.png"));
    }
    return 0;
}
