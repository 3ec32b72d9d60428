// Draws the e-map's built-in pictures (hot-spot icons, the map view's control panel and the
// overview's toggle) into ui/emap/images, from which they are compiled into the program. Run it
// again after changing a colour or a glyph:
//   g++ -std=c++17 -fPIC make_emap_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mep
//   QT_QPA_PLATFORM=offscreen /tmp/mep <repo>/ui/emap/images <repo>/demo/User/admin/maps
// The second folder receives the floor plans of the demo installation's maps.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace
{
QString g_dir;
const QColor kAccent(0x3d, 0xc6, 0xe0);
const QColor kPanel(0x25, 0x2b, 0x32);
const QColor kBorder(0x66, 0x88, 0xcc);
const QColor kAlarm(0xe8, 0x4a, 0x3c);
const QColor kLight(0xe6, 0xee, 0xf4);

// Draws one picture through the callback and writes it to g_dir, which must already exist, because
// QImage::save creates no folders. The image is cleared first since a new QImage holds undefined
// pixels, and the painter is ended before saving so that the drawing is complete.
void Save(const char* name, int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    image.save(g_dir + QLatin1Char('/') + QLatin1String(name));
}

// A filled triangle pointing in the direction given in degrees (0 up, 90 right ...).
void Arrow(QPainter& p, int size, qreal angle)
{
    // Moving to the centre before rotating makes the triangle turn on the spot; the other way
    // round it would swing about the picture's corner. For size 16 the tip lies 5.12 above the
    // centre and the base 3.52 below it. Positive angles turn clockwise, so 90 points right.
    p.translate(size / 2.0, size / 2.0);
    p.rotate(angle);
    QPainterPath path;
    path.moveTo(0, -size * 0.32);
    path.lineTo(size * 0.32, size * 0.22);
    path.lineTo(-size * 0.32, size * 0.22);
    path.closeSubpath();
    p.fillPath(path, kLight);
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Read after QGuiApplication is built, which takes its own options out of argc and argv.
    // Without an argument the pictures go to the current folder.
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // Hot-spot icons, 16 x 16: a camera, an alarm bell, a folded map.
    Save("map_camera.png", 16, 16,
         [](QPainter& p)
         {
             p.setPen(Qt::NoPen);
             p.setBrush(kAccent);
             p.drawRoundedRect(QRectF(1, 4, 10, 8), 2, 2);
             QPainterPath lens;
             lens.moveTo(11, 7);
             lens.lineTo(15, 4.5);
             // The lens starts on the body's right edge, x 11, and opens from 2 pixels to 7 at x
             // 15.
             lens.lineTo(15, 11.5);
             lens.lineTo(11, 9);
             lens.closeSubpath();
             p.drawPath(lens);
             p.setBrush(kPanel);
             p.drawEllipse(QPointF(5, 8), 1.8, 1.8);
         });
    Save("map_Alarm.png", 16, 16,
         [](QPainter& p)
         {
             p.setPen(Qt::NoPen);
             p.setBrush(kAlarm);
             QPainterPath bell;
             bell.moveTo(3, 12);
             bell.cubicTo(4, 10, 3.5, 3, 8, 3);
             bell.cubicTo(12.5, 3, 12, 10, 13, 12);
             bell.closeSubpath();
             p.drawPath(bell);
             p.drawRect(QRectF(2, 12, 12, 1.5));
             p.drawEllipse(QPointF(8, 14.3), 1.5, 1.2);
             p.drawEllipse(QPointF(8, 2.2), 1, 1);
         });
    Save("map_scene.png", 16, 16,
         [](QPainter& p)
         {
             QPolygonF folds;
             folds << QPointF(1, 3) << QPointF(5.5, 1.5) << QPointF(10.5, 3) << QPointF(15, 1.5)
                   << QPointF(15, 13) << QPointF(10.5, 14.5) << QPointF(5.5, 13) << QPointF(1, 14.5);
             p.setPen(QPen(kPanel, 0.8));
             p.setBrush(QColor(0x8f, 0xd1, 0x7a));
             p.drawPolygon(folds);
             // The fold lines join the outline's corners at x 5.5 and 10.5, so they must move
             // together with the points above.
             p.drawLine(QPointF(5.5, 1.5), QPointF(5.5, 13));
             p.drawLine(QPointF(10.5, 3), QPointF(10.5, 14.5));
             p.setPen(Qt::NoPen);
             p.setBrush(kAlarm);
             p.drawEllipse(QPointF(8, 7), 2, 2);
         });

    // Control panel, 16 x 16 buttons.
    Save("up.png", 16, 16, [](QPainter& p) { Arrow(p, 16, 0); });
    Save("right.png", 16, 16, [](QPainter& p) { Arrow(p, 16, 90); });
    Save("down.png", 16, 16, [](QPainter& p) { Arrow(p, 16, 180); });
    Save("left.png", 16, 16, [](QPainter& p) { Arrow(p, 16, 270); });
    Save("larger.png", 16, 16,
         [](QPainter& p)
         {
             p.setPen(QPen(kLight, 2));
             p.drawLine(QPointF(3, 8), QPointF(13, 8));
             p.drawLine(QPointF(8, 3), QPointF(8, 13));
         });
    Save("smaller.png", 16, 16,
         [](QPainter& p)
         {
             p.setPen(QPen(kLight, 2));
             p.drawLine(QPointF(3, 8), QPointF(13, 8));
         });
    Save("groove.png", 10, 120,
         [](QPainter& p)
         {
             p.setPen(QPen(kBorder, 1));
             p.setBrush(kPanel);
             // The half-pixel offsets put the 1 pixel outline exactly on pixels: the frame runs
             // from y 0.5 to 119.5 in a picture 120 high. On whole coordinates antialiasing would
             // spread it over two rows.
             p.drawRoundedRect(QRectF(3.5, 0.5, 3, 119), 1.5, 1.5);
         });
    Save("block.png", 20, 9,
         [](QPainter& p)
         {
             p.setPen(QPen(kBorder, 1));
             p.setBrush(kAccent);
             p.drawRoundedRect(QRectF(0.5, 0.5, 19, 8), 3, 3);
         });

    // The overview's toggle, 15 x 15: collapsed it points to the top left (open), expanded to the
    // bottom right (close).
    const auto corner = [](QPainter& p, bool topLeft)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x25, 0x2b, 0x32, 220));
        p.drawRect(0, 0, 15, 15);
        QPainterPath tri;
        if (topLeft)
        {
            tri.moveTo(3, 3);
            tri.lineTo(11, 3);
            tri.lineTo(3, 11);
        }
        else
        {
            // The first triangle turned by half a circle: (x, y) becomes (15 - x, 15 - y), so (3,
            // 3) gives (12, 12) and (11, 3) gives (4, 12).
            tri.moveTo(12, 12);
            tri.lineTo(4, 12);
            tri.lineTo(12, 4);
        }
        tri.closeSubpath();
        p.fillPath(tri, kLight);
    };
    Save("topleft.png", 15, 15, [&](QPainter& p) { corner(p, true); });
    Save("bottomright.png", 15, 15, [&](QPainter& p) { corner(p, false); });

    if (argc > 2)
    {
        // From here on Save writes to the second folder, so pictures for the first one must be
        // drawn above this block.
        g_dir = QString::fromLocal8Bit(argv[2]);
        // A site plan and the floor plan of the main building, as plain drawings.
        const auto plan = [](QPainter& p, int w, int h, const QList<QRectF>& rooms, const QColor& ground)
        {
            p.fillRect(0, 0, w, h, ground);
            p.setPen(QPen(QColor(0x9a, 0xa8, 0xb4), 4));
            p.setBrush(QColor(0x2e, 0x36, 0x3f));
            for (const QRectF& r : rooms)
                p.drawRect(r);
            // The grid is drawn last and therefore crosses the rooms as well. Lines stand every 50
            // pixels from 0; for a width of 1000 the last is at 950.
            p.setPen(QPen(QColor(0x5a, 0x66, 0x72), 1, Qt::DashLine));
            for (int x = 0; x < w; x += 50)
                p.drawLine(x, 0, x, h);
            for (int y = 0; y < h; y += 50)
                p.drawLine(0, y, w, y);
        };
        Save("site.png", 1000, 700,
             [&](QPainter& p)
             {
                 plan(p, 1000, 700,
                      {QRectF(120, 120, 420, 300), QRectF(640, 160, 240, 180), QRectF(80, 520, 160, 120)},
                      QColor(0x1f, 0x2b, 0x22));
                 p.setPen(QPen(QColor(0xc8, 0xb0, 0x6a), 10));
                 // Drawn after the plan so that it covers the grid. At 10 pixels wide it fills y
                 // 465 to 475, between the large building, which ends at 420, and the small one,
                 // which starts at 520.
                 p.drawLine(0, 470, 1000, 470); // the drive
             });
        Save("main_building.png", 800, 560,
             [&](QPainter& p)
             {
                 // Neighbouring rooms share their walls: 40 + 320 is the second room's x of 360,
                 // and 40 + 220 the lower row's y of 260. Together they fill 40..760 by 40..520, a
                 // margin of 40 on each side.
                 plan(p, 800, 560,
                      {QRectF(40, 40, 320, 220), QRectF(360, 40, 400, 220), QRectF(40, 260, 240, 260),
                       QRectF(280, 260, 480, 260)},
                      QColor(0x1b, 0x20, 0x26));
             });
    }
    return 0;
}
