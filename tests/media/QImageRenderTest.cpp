#include "QImageRender.h"

#include <QCoreApplication>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
// One I420 frame with a flat colour, or a left half and right half of different luma.
std::vector<uchar> Frame(int width, int height, uchar leftY, uchar rightY = 0, bool split = false)
{
    std::vector<uchar> f(size_t(width) * height * 3 / 2, 128);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            f[size_t(r) * width + x] = split && x >= width / 2 ? rightY : leftY;
    return f;
}

int Render(QImageRender& r, const std::vector<uchar>& f, int width, int height, const QRect* zoom = nullptr)
{
    return VideoRender::RenderI420(&r, f.data(), qsizetype(f.size()), width, height, zoom);
}

// Converts one packed frame without showing it, as a decode thread does.
bool Prepare(QImageRender& r, const std::vector<uchar>& f, int width, int height)
{
    const uchar* const planes[3] = {f.data(), f.data() + size_t(width) * height,
                                    f.data() + size_t(width) * height * 5 / 4};
    const int strides[3] = {width, width / 2, width / 2};
    return r.Prepare(planes, strides, width, height, nullptr);
}

bool IsGreen(QRgb px)
{
    return qGreen(px) == 255 && qRed(px) == 0 && qBlue(px) == 0;
}

struct SizeCase
{
    int frameWidth, frameHeight;
    int paneWidth, paneHeight; // 0: the pane has not told its size
};

class QImageRenderSize : public ::testing::TestWithParam<SizeCase>
{
};
} // namespace

// A pane surface as the pane grid provides it: a size, a slot for the pictures and update().
class PaneSurface : public QObject
{
    Q_OBJECT
public:
    QList<QImage> images;
    int updates = 0;
public slots:
    void slot_SetImage(const QImage& image) { images.append(image); }
    void update() { ++updates; }
};

// Pictures come at the pane's size (or the frame's), with rows of the image's own length: an odd
// width gives padded rows, and the last column still holds the picture.
TEST_P(QImageRenderSize, ScalesToPaneWithExplicitRowLength)
{
    const SizeCase c = GetParam();
    QImageRender r;
    ASSERT_EQ(r.Init(0, c.frameWidth, c.frameHeight, true), 0);
    if (c.paneWidth)
        r.SetTargetSize(QSize(c.paneWidth, c.paneHeight));
    ASSERT_EQ(Render(r, Frame(c.frameWidth, c.frameHeight, 128), c.frameWidth, c.frameHeight), 0);
    const QImage image = r.LastImage();
    const QSize expected =
        c.paneWidth ? QSize(c.paneWidth, c.paneHeight) : QSize(c.frameWidth, c.frameHeight);
    ASSERT_EQ(image.size(), expected);
    EXPECT_EQ(image.bytesPerLine() % 4, 0);
    EXPECT_GE(image.bytesPerLine(), expected.width() * 3);
    // Y 128 with neutral chroma is grey 130 (limited range); corners included.
    for (const QPoint& p :
         {QPoint(0, 0), QPoint(expected.width() - 1, 0), QPoint(expected.width() - 1, expected.height() - 1)})
    {
        const QRgb px = image.pixel(p);
        EXPECT_NEAR(qRed(px), 130, 3) << p.x() << "," << p.y();
        EXPECT_NEAR(qGreen(px), 130, 3);
        EXPECT_NEAR(qBlue(px), 130, 3);
    }
    int w = 0, h = 0;
    r.GetSize(w, h);
    EXPECT_EQ(QSize(w, h), expected) << "pane coordinates are given in the picture's size";
}

INSTANTIATE_TEST_SUITE_P(Sizes, QImageRenderSize,
                         ::testing::Values(SizeCase{352, 288, 0, 0}, SizeCase{352, 288, 353, 201},
                                           SizeCase{704, 576, 350, 287}, SizeCase{176, 144, 1001, 3}));

// The selection rectangle is drawn in green over the video, in pane coordinates, only while shown.
TEST(QImageRenderTest, DrawsSelectionRectangle)
{
    QImageRender r;
    r.Init(0, 352, 288, true);
    r.SetTargetSize(QSize(176, 144)); // half the frame: pane coordinates are not frame pixels
    const auto frame = Frame(352, 288, 60);
    r.SetDrawRect(true, 20, 10, 100, 80);
    ASSERT_EQ(Render(r, frame, 352, 288), 0);
    QImage image = r.LastImage();
    EXPECT_TRUE(IsGreen(image.pixel(20, 10)));
    EXPECT_TRUE(IsGreen(image.pixel(100, 45)));
    EXPECT_TRUE(IsGreen(image.pixel(60, 80)));
    EXPECT_FALSE(IsGreen(image.pixel(60, 45))) << "only the outline";
    EXPECT_FALSE(IsGreen(image.pixel(19, 45)));

    r.SetDrawRect(false, 20, 10, 100, 80);
    ASSERT_EQ(Render(r, frame, 352, 288), 0);
    EXPECT_FALSE(IsGreen(r.LastImage().pixel(20, 10)));
    r.SetDrawRect(true, 30, 30, 30, 30); // a click without a drag draws nothing
    ASSERT_EQ(Render(r, frame, 352, 288), 0);
    EXPECT_FALSE(IsGreen(r.LastImage().pixel(30, 30)));
}

// A zoom rectangle (frame pixels) is what fills the pane.
TEST(QImageRenderTest, ZoomRectangleFillsThePane)
{
    QImageRender r;
    r.Init(0, 320, 240, true);
    r.SetTargetSize(QSize(160, 120));
    const auto frame = Frame(320, 240, 16, 235, true); // black left half, white right half
    const QRect rightHalf(QPoint(161, 0), QPoint(319, 239));
    ASSERT_EQ(Render(r, frame, 320, 240, &rightHalf), 0);
    const QImage image = r.LastImage();
    EXPECT_GT(qGreen(image.pixel(0, 60)), 240);
    EXPECT_GT(qGreen(image.pixel(159, 60)), 240);
    ASSERT_EQ(Render(r, frame, 320, 240), 0);
    EXPECT_LT(qGreen(r.LastImage().pixel(10, 60)), 10) << "without zoom the whole frame shows";
}

// A frame shorter than its stated size is dropped instead of being read past its end.
TEST(QImageRenderTest, DropsShortFrame)
{
    QImageRender r;
    int pictures = 0;
    QObject::connect(&r, &QImageRender::sig_RefreshWnd, [&] { ++pictures; });
    r.Init(0, 352, 288, true);
    auto frame = Frame(352, 288, 90);
    EXPECT_EQ(VideoRender::RenderI420(&r, frame.data(), qsizetype(frame.size()) - 1, 352, 288, nullptr), -1);
    EXPECT_EQ(VideoRender::RenderI420(&r, frame.data(), qsizetype(frame.size()), 352, 0, nullptr), -1);
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(VideoRender::RenderI420(&r, frame.data(), qsizetype(frame.size()), 352, 288, nullptr), 0);
    EXPECT_EQ(pictures, 1);
}

// A new frame size announces a fresh picture; pictures already handed out stay valid after the
// renderer is gone (the pane may still paint them).
TEST(QImageRenderTest, PicturesOutliveSizeChangesAndTheRenderer)
{
    auto r = std::make_unique<QImageRender>();
    QList<QImage> announced;
    QObject::connect(r.get(), &QImageRender::sig_ImageChange, [&](const QImage& i) { announced.append(i); });
    r->Init(0, 352, 288, true);
    ASSERT_EQ(Render(*r, Frame(352, 288, 200), 352, 288), 0);
    ASSERT_EQ(Render(*r, Frame(704, 576, 50), 704, 576), 0);
    ASSERT_EQ(announced.size(), 5); // blank, picture, no picture, blank of the new size, picture
    EXPECT_EQ(announced[0].size(), QSize(352, 288));
    EXPECT_TRUE(announced[2].isNull());
    EXPECT_EQ(announced[3].size(), QSize(704, 576));
    EXPECT_EQ(announced[4].size(), QSize(704, 576));
    const QImage first = announced[1];
    announced.clear();
    r.reset();
    EXPECT_TRUE(announced.last().isNull()) << "the renderer withdraws its picture";
    EXPECT_GT(qGreen(first.pixel(351, 287)), 200);
}

// Pictures are written into a few reused images: one the pane still holds is never written again,
// so a steady stream neither allocates an image per frame nor changes a picture being painted.
TEST(QImageRenderTest, ReusesOnlyImagesNobodyElseHolds)
{
    QImageRender r;
    r.Init(0, 352, 288, true);
    r.SetTargetSize(QSize(176, 144));
    ASSERT_EQ(Render(r, Frame(352, 288, 60), 352, 288), 0);
    const QImage held = r.LastImage(); // as a pane holds the picture it paints
    const QRgb heldPixel = held.pixel(5, 5);
    std::set<const uchar*> buffers;
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(Render(r, Frame(352, 288, i % 2 ? 200 : 120), 352, 288), 0);
        buffers.insert(r.LastImage().constBits());
    }
    EXPECT_EQ(held.pixel(5, 5), heldPixel);
    EXPECT_EQ(buffers.count(held.constBits()), 0u);
    EXPECT_LE(buffers.size(), 3u);
}

// Attached to a pane surface: pictures go to its slot, refreshes to update(), and its resizes
// change the picture size.
TEST(QImageRenderTest, FollowsThePaneSurface)
{
    PaneSurface pane;
    pane.setProperty("size", QSize(320, 180));
    QImageRender r;
    ASSERT_EQ(r.Init(reinterpret_cast<quintptr>(&pane), 352, 288, true), 0);
    ASSERT_EQ(Render(r, Frame(352, 288, 100), 352, 288), 0);
    ASSERT_FALSE(pane.images.isEmpty());
    EXPECT_EQ(pane.images.last().size(), QSize(320, 180));
    EXPECT_EQ(pane.updates, 1);
    QResizeEvent resize(QSize(200, 100), QSize(320, 180));
    QCoreApplication::sendEvent(&pane, &resize);
    ASSERT_EQ(Render(r, Frame(352, 288, 100), 352, 288), 0);
    EXPECT_EQ(pane.images.last().size(), QSize(200, 100));
    int w = 0, h = 0;
    r.GetSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(200, 100));
}

// A picture converted on a decode thread reaches the pane only when it is handed over, on the pane's
// thread, and only once; a picture painted meanwhile is newer, so the one prepared before it is never
// shown after it. A new frame size is left to the pane's thread, which shows a blank page first.
TEST(QImageRenderTest, PreparedPictureIsShownOnlyWhenHandedOver)
{
    PaneSurface pane;
    pane.setProperty("size", QSize(176, 144));
    QImageRender r;
    ASSERT_EQ(r.Init(reinterpret_cast<quintptr>(&pane), 352, 288, true), 0);
    const qsizetype blank = pane.images.size();
    bool prepared = false;
    std::thread decode([&] { prepared = Prepare(r, Frame(352, 288, 200), 352, 288); });
    decode.join();
    ASSERT_TRUE(prepared);
    EXPECT_EQ(pane.images.size(), blank) << "nothing is handed over off the pane's thread";
    EXPECT_FALSE(Prepare(r, Frame(320, 240, 90), 320, 240));

    ASSERT_EQ(r.ShowPrepared(), 0);
    ASSERT_EQ(pane.images.size(), blank + 1);
    EXPECT_EQ(pane.images.last().size(), QSize(176, 144));
    EXPECT_GT(qGreen(pane.images.last().pixel(10, 10)), 200);
    EXPECT_EQ(pane.updates, 1);
    EXPECT_EQ(r.ShowPrepared(), -1) << "shown once";

    ASSERT_TRUE(Prepare(r, Frame(352, 288, 40), 352, 288));
    ASSERT_EQ(Render(r, Frame(352, 288, 120), 352, 288), 0);
    EXPECT_EQ(r.ShowPrepared(), -1);
    EXPECT_GT(qGreen(pane.images.last().pixel(10, 10)), 100) << "the newer picture stays";
    EXPECT_EQ(r.Conversions(), 3);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "QImageRenderTest.moc"
