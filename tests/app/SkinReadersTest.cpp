// The skin values the context reads at construction, and the on-demand readers and style
// builders, over a temporary resources folder.
#include "app/CAppContext.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// A program folder "bin" beside the "Resources" and "User" folders, as the runnable tree has it.
class SkinTree
{
public:
    // Only "bin" is made here. "Resources" and "User" appear when a test writes into them, so a
    // test can also check what the context does when they are missing.
    SkinTree() { QDir(m_dir.path()).mkpath(QStringLiteral("bin")); }

    QString AppDir() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString Path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    // Makes the parent folders first, so callers may name files at any depth. A second call for
    // the same path replaces the content. The file is closed when the local object goes, so its
    // bytes are on disk before a context is built. A failed QVERIFY leaves only this helper: the
    // failure is recorded, but the calling test runs on.
    void Write(const QString& relative, const QByteArray& content)
    {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Saves a real PNG of the given size, for the readers that load the picture itself and not
    // just its path. The fill matters because QImage leaves new pixels uninitialised.
    void WritePicture(const QString& relative, QSize size)
    {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path, "PNG"));
    }

private:
    // Removes the whole tree when it is destroyed. The tests declare the tree before the context,
    // so the context is destroyed first and its files outlast it.
    QTemporaryDir m_dir;
};

// Stands for a picture button: what the skin hands to it.
class FakePictureButton
{
public:
    // The one input of the fake: the test sets it before the call. The other fields record what
    // the setters received.
    bool checkable = false;
    QStringList pictures;
    QStringList fontColors;
    // QSize(-1, -1) means that the setter was not called, so a test can tell "no size applied"
    // from a real size.
    QSize minimum{-1, -1};
    QSize maximum{-1, -1};

    // The class has no Qt base, so ToolButtonStyle can reach it only through these member names
    // and signatures. Renaming one of them breaks the build.
    bool isCheckable() const { return checkable; }
    void setPictures(const QStringList& list) { pictures = list; }
    void setFontColors(const QStringList& list) { fontColors = list; }
    void setMinimumSize(const QSize& size) { minimum = size; }
    void setMaximumSize(const QSize& size) { maximum = size; }
};
} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row. The tests share no state: each run builds its own tree and its own context.
class SkinReadersTest : public QObject
{
    Q_OBJECT

private slots:
    void oemType_data();
    void oemType();
    void sideBorders_data();
    void sideBorders();
    void marginsAndSizes();
    void ptzPadSize_data();
    void ptzPadSize();
    void defaultsWithoutFiles();
    void confValueKeepsCommas();
    void treeIcons();
    void toolButtonStyle_data();
    void toolButtonStyle();
    void buttonStyle();
    void tabButtonStyle();
    void checkButtonStyle();
};

// An empty config means that no Config.ini is written. The last two rows then differ only in
// whether the "User" folder exists, and both must give 0, as an unknown or empty type does.
void SkinReadersTest::oemType_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("userFolder");
    QTest::addColumn<int>("expected");
    QTest::newRow("Brenhal") << QByteArray("[UIStyle]\nOEMType=OEM_Brenhal\n") << true << 1;
    QTest::newRow("Tolvane") << QByteArray("[UIStyle]\nOEMType=OEM_Tolvane\n") << true << 2;
    // The match is case-sensitive: the same word in lower case counts as unknown and gives 0, not
    // 1.
    QTest::newRow("lower case") << QByteArray("[UIStyle]\nOEMType=oem_brenhal\n") << true << 0;
    QTest::newRow("empty") << QByteArray("[UIStyle]\nOEMType=\n") << true << 0;
    QTest::newRow("no file") << QByteArray() << true << 0;
    QTest::newRow("no user folder") << QByteArray() << false << 0;
}

void SkinReadersTest::oemType()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, userFolder);
    QFETCH(int, expected);
    SkinTree tree;
    // Needed for the "no file" row alone, since Write makes the folder itself whenever there is
    // content.
    if (userFolder)
    {
        QDir().mkpath(tree.Path(QStringLiteral("User")));
    }
    if (!config.isEmpty())
    {
        tree.Write(QStringLiteral("User/Config.ini"), config);
    }
    // Built after the files are in place, because a file written later would not reach the values
    // taken at construction.
    CAppContext ctx(tree.AppDir());
    QCOMPARE(ctx.OemType(), expected);
}

// Each flag list has four numbers, in another order than the output. 1:0:1:0 gives left and right
// and 0:1:0:1 gives top and bottom, while the text lists left, right, top, bottom. Width and
// colour are shared by both lists.
void SkinReadersTest::sideBorders_data()
{
    QTest::addColumn<QByteArray>("bolder");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("subSide");
    QTest::newRow("left and right")
        << QByteArray("sideborder=1:0:1:0\nsubsideborder=0:1:0:1\nsidewidth=2\nsideborder_color=0:0:0\n")
        << QStringLiteral("border-left:2px solid rgb(0,0,0);border-right:2px solid rgb(0,0,0);")
        << QStringLiteral("border-top:2px solid rgb(0,0,0);border-bottom:2px solid rgb(0,0,0);");
    // There is no subsideborder key here, so the second style must be empty and not a copy of the
    // first.
    QTest::newRow("all sides, order left right top bottom")
        << QByteArray("sideborder=1:1:1:1\nsidewidth=1\nsideborder_color=1:2:3\n")
        << QStringLiteral("border-left:1px solid rgb(1,2,3);border-right:1px solid rgb(1,2,3);"
                          "border-top:1px solid rgb(1,2,3);border-bottom:1px solid rgb(1,2,3);")
        << QString();
    // Only the fourth flag is set, which is the bottom edge. Without sideborder_color the colour
    // falls back to 10,10,10, while the width of 3 is still used.
    QTest::newRow("colour missing") << QByteArray("sideborder=0:0:0:1\nsidewidth=3\n")
                                    << QStringLiteral("border-bottom:3px solid rgb(10,10,10);") << QString();
    // "1111" has no separators, so it is not read as four flags and no border is drawn at all.
    QTest::newRow("flags without colon")
        << QByteArray("sideborder=1111\nsidewidth=3\n") << QString() << QString();
}

void SkinReadersTest::sideBorders()
{
    QFETCH(QByteArray, bolder);
    QFETCH(QString, side);
    QFETCH(QString, subSide);
    SkinTree tree;
    tree.Write(QStringLiteral("Resources/OEMStyle.conf"), "[BOLDER]\n" + bolder);
    CAppContext ctx(tree.AppDir());
    QCOMPARE(ctx.SideStyle(0), side);
    QCOMPARE(ctx.SideStyle(1), subSide);
    // Only 0 and 1 select a style; another index gives an empty string.
    QCOMPARE(ctx.SideStyle(2), QString());
}

void SkinReadersTest::marginsAndSizes()
{
    SkinTree tree;
    // Section and key names must stay spelt as they are here, odd spellings included, because the
    // expected values below are found only under these names.
    tree.Write(QStringLiteral("Resources/OEMStyle.conf"),
               "[FONT]\nmaincolor=300:0:0\nsubsideitem_color=1:2:3\n"
               "[BOLDER]\nbordercolor=4:5:6\nsubsideitemborder=2\n"
               "[MAININTERFACR_SEG]\nmarginleft=1\nmargintop=2\nmarginright=3\nmarginbottom=4\nspace=6\n"
               "leftright=1\nmainSideWidth=240\nmainSideContentMargin=1:2:3:4\nplaybackSideWidth=200\n"
               "playbackSideContentMargin=5:6:7:8\n"
               "[SYS_BUTTON]\nsize=30:20\nsinglesize=25\nspace=4\n");
    CAppContext ctx(tree.AppDir());
    // The starting -1 occurs in none of the expected values, so a reader that left an argument
    // unwritten would fail the comparison.
    int left = -1, top = -1, right = -1, bottom = -1, space = -1;
    ctx.Margins(left, top, right, bottom);
    QCOMPARE(QList<int>({left, top, right, bottom}), QList<int>({1, 2, 3, 4}));
    ctx.Spacing(space);
    QCOMPARE(space, 6);
    // Unlike the window margins, which have a key for each side, these come from one value with
    // four numbers, in the order left, top, right, bottom.
    QCOMPARE(ctx.m_mainSideContentMargins, QMargins(1, 2, 3, 4));
    QCOMPARE(ctx.m_playbackSideContentMargins, QMargins(5, 6, 7, 8));
    QCOMPARE(ctx.m_mainSideWidth, 240);
    QCOMPARE(ctx.m_playbackSideWidth, 200);
    QCOMPARE(ctx.m_leftRight, 1);
    QCOMPARE(ctx.m_mainColor, QColor(44, 0, 0)); // each number masked to 8 bits
    // The text form carries the masked number too (300 - 256 = 44) and ends in ";", so it can be
    // joined straight into a style sheet.
    QCOMPARE(ctx.m_mainColorText, QStringLiteral("rgb(44,0,0);"));
    QCOMPARE(ctx.m_subSideItemColor, QColor(1, 2, 3));
    // The file has no key for the selected colour, so it keeps the default 10,10,10 and does not
    // follow the ordinary item colour 1,2,3.
    QCOMPARE(ctx.m_subSideItemSelColor, QColor(10, 10, 10));
    QCOMPARE(ctx.m_borderColorText, QStringLiteral("rgb(4,5,6);"));
    QCOMPARE(ctx.m_subSideItemBorder, 2);
    QCOMPARE(ctx.m_sysButtonSize, QSize(30, 20));
    QCOMPARE(ctx.m_sysButtonSingleSize, QSize(0, 0)); // no second number: left as it was
    QCOMPARE(ctx.m_sysButtonSpace, 4);
}

// The pad has a default size of 127 by 127, which only a full pair replaces. A single number is
// not taken as a square: size=150 still gives 127 by 127.
void SkinReadersTest::ptzPadSize_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::newRow("missing") << QByteArray("[PTZ_DIRECTION]\n") << QSize(127, 127) << 0 << 0;
    QTest::newRow("one number") << QByteArray("[PTZ_DIRECTION]\nsize=150\n") << QSize(127, 127) << 0 << 0;
    QTest::newRow("pair") << QByteArray("[PTZ_DIRECTION]\nsize=150:140\noutRadious=70\ninRadious=20\n")
                          << QSize(150, 140) << 70 << 20;
}

void SkinReadersTest::ptzPadSize()
{
    QFETCH(QByteArray, section);
    QFETCH(QSize, size);
    QFETCH(int, outer);
    QFETCH(int, inner);
    SkinTree tree;
    // The capital C in "PicSetting.Conf" counts on a case-sensitive file system, where
    // "OEMStyle.conf" has a small one.
    tree.Write(QStringLiteral("Resources/buttons/PicSetting.Conf"), section);
    CAppContext ctx(tree.AppDir());
    QCOMPARE(ctx.m_ptzPadSize, size);
    QCOMPARE(ctx.m_ptzOuterRadius, outer);
    QCOMPARE(ctx.m_ptzInnerRadius, inner);
}

// The tree holds nothing but "bin", so each reader must come back with its default or an empty
// result and must not fail.
void SkinReadersTest::defaultsWithoutFiles()
{
    SkinTree tree;
    CAppContext ctx(tree.AppDir());
    // A folder that does not exist is kept as an empty path. The paths built from it later
    // therefore begin at "/".
    QVERIFY(ctx.m_resourcesDir.isEmpty());
    QVERIFY(ctx.m_iconsDir.isEmpty());
    QVERIFY(ctx.m_buttonsDir.isEmpty());
    QCOMPARE(ctx.m_mainColorText, QStringLiteral("rgb(10,10,10);"));
    QCOMPARE(ctx.m_borderColorText, QStringLiteral("rgb(10,10,10);"));
    QCOMPARE(ctx.m_ptzSpeed.load(), 8);
    QCOMPARE(ctx.m_showMode.load(), 0);
    // Without an icons folder every icon is looked for at the root.
    QCOMPARE(ctx.IconPath(QStringLiteral("MainWnd"), QStringLiteral("save")), QStringLiteral("/"));
    // A missing file and a missing key look the same to the caller: both give an empty string.
    QCOMPARE(ctx.ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/MAIN_BKGround")),
             QString());
    QVERIFY(ctx.TreeIcon(0, 0).isNull());
}

// Both lines must come back as one string. The quoted one keeps its closing ";", and the unquoted
// one, which QSettings splits at the commas into a list, has to be joined again with the commas
// put back.
void SkinReadersTest::confValueKeepsCommas()
{
    SkinTree tree;
    // Unquoted, a comma makes a list of the value and ";" starts a comment: fragments that end in
    // ";" are quoted in the skin files.
    tree.Write(
        QStringLiteral("Resources/OEMStyle.conf"),
        "[MultiView]\nMAIN_BKGround=\"background-color:rgb(1,2,3);\"\nTAIL_BKGround=color:rgb(4,5,6)\n");
    tree.Write(QStringLiteral("Resources/icons/IconSetting.Conf"), "[MainWnd]\nsave=save.png\n");
    CAppContext ctx(tree.AppDir());
    const QString expected = QStringLiteral("background-color:rgb(1,2,3);");
    QCOMPARE(ctx.ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/MAIN_BKGround")),
             expected);
    // The leading slash of a key is optional; both spellings must find the same value.
    QCOMPARE(ctx.ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("MultiView/MAIN_BKGround")),
             expected);
    QCOMPARE(ctx.ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("MultiView/TAIL_BKGround")),
             QStringLiteral("color:rgb(4,5,6)"));
    // IconPath looks the picture's name up in IconSetting.Conf and puts the absolute icons folder
    // in front. The file save.png does not exist here, so the path is given without a check for
    // the picture.
    QCOMPARE(ctx.IconPath(QStringLiteral("MainWnd"), QStringLiteral("save")),
             QDir(tree.Path(QStringLiteral("Resources/icons"))).absolutePath() + QStringLiteral("/save.png"));
}

// TreeIcon takes a kind and a state. The order of the keys below fixes the widths: "Area" is 1
// pixel wide, "DVRDisConnected" 3, "CameraConnected" 4, "IPC_record" 10 and "alarm" 13. A new key
// put in the middle would shift the widths after it and the numbers expected below.
void SkinReadersTest::treeIcons()
{
    SkinTree tree;
    QByteArray conf = "[MainWnd]\n";
    const char* keys[] = {"Area",
                          "DVRConnected",
                          "DVRDisConnected",
                          "CameraConnected",
                          "CamearDisconnected",
                          "CameraRecord",
                          "IPC_norm",
                          "IPCDiscon",
                          "IPC_open",
                          "IPC_record",
                          "alarm_norm",
                          "alarm_open",
                          "alarm"};
    int width = 1;
    for (const char* key : keys)
    {
        // Each picture has its own width, so that the test can tell which one an icon shows.
        conf += QByteArray(key) + "=" + key + ".png\n";
        tree.WritePicture(QStringLiteral("Resources/icons/%1.png").arg(QLatin1String(key)),
                          QSize(width++, 1));
    }
    tree.Write(QStringLiteral("Resources/icons/IconSetting.Conf"), conf);
    CAppContext ctx(tree.AppDir());

    // Turns an icon back into the width of its picture. A null icon gives 0, and an icon with no
    // loaded picture gives -1 from the default QSize, so neither can pass for one of the 13
    // pictures.
    const auto widthOf = [&](int kind, int state)
    {
        const QIcon icon = ctx.TreeIcon(kind, state);
        return icon.isNull() ? 0 : icon.availableSizes().value(0).width();
    };
    QCOMPARE(widthOf(0, 0), 1);
    QCOMPARE(widthOf(1, 1), 3);
    QCOMPARE(widthOf(2, 2), 4); // a second icon of the connected camera
    QCOMPARE(widthOf(3, 3), 10);
    // For kind 4 the states run against the order of the keys: state 1 shows "alarm_norm", 11
    // wide, and state 0 shows "alarm_open", 12 wide.
    QCOMPARE(widthOf(4, 1), 11); // alarm_norm
    QCOMPARE(widthOf(4, 0), 12); // alarm_open
    QCOMPARE(widthOf(5, 0), 13);
    QCOMPARE(widthOf(5, 1), 13); // the same entry for both states
    // Pairs just past the end of a kind, below zero and far outside. (0, 4) and (1, -1) matter
    // most: in a flat table with four states to a kind they would land on a neighbour's entry, so
    // kind and state have to be checked separately.
    for (const QPoint& outside : {QPoint(0, 1), QPoint(4, 2), QPoint(5, 3), QPoint(6, 0), QPoint(-1, 0),
                                  QPoint(0, 4), QPoint(1, -1), QPoint(100, 100)})
    {
        QVERIFY2(ctx.TreeIcon(outside.x(), outside.y()).isNull(),
                 qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));
    }
}

// A plain button gets 4 pictures and a checkable one 8, as the checked states come on top. A fixed
// size of QSize(-1, -1) means that none may be set.
void SkinReadersTest::toolButtonStyle_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("colours");
    QTest::addColumn<QSize>("fixed");
    QTest::newRow("plain") << false << QByteArray() << 4 << false << QSize(-1, -1);
    QTest::newRow("checkable") << true << QByteArray() << 8 << false << QSize(-1, -1);
    QTest::newRow("colours and size")
        << false << QByteArray("FontNormal=1:2:3\nFontHover=4:5:6\nsize=20:10\n") << 4 << true
        << QSize(20, 10);
    // Both numbers must be above zero. With 20:0 the size is dropped as a whole, not applied to
    // the width alone.
    QTest::newRow("size with a zero") << false << QByteArray("size=20:0\n") << 4 << false << QSize(-1, -1);
}

void SkinReadersTest::toolButtonStyle()
{
    QFETCH(bool, checkable);
    QFETCH(QByteArray, extra);
    QFETCH(int, pictures);
    QFETCH(bool, colours);
    QFETCH(QSize, fixed);
    SkinTree tree;
    // The extra lines come last in the text and so still belong to the section "Btn".
    tree.Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
               "[Btn]\nNormal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\nCheckNormal=cn.png\n"
               "CheckHover=ch.png\nCheckClick=cc.png\nCheckDisable=cd.png\n" +
                   extra);
    CAppContext ctx(tree.AppDir());
    FakePictureButton button;
    button.checkable = checkable;
    ctx.ToolButtonStyle(&button, QStringLiteral("PicSetting.Conf"), QStringLiteral("Btn"));
    QCOMPARE(button.pictures.size(), pictures);
    // First and last together check the order: the normal states lead and the disabled picture
    // closes the list, which is d.png for 4 pictures and cd.png for 8.
    QCOMPARE(button.pictures.first(), ctx.m_buttonsDir + QStringLiteral("/n.png"));
    QCOMPARE(button.pictures.last(),
             ctx.m_buttonsDir + (checkable ? QStringLiteral("/cd.png") : QStringLiteral("/d.png")));
    if (colours)
    {
        // Missing state colours fall back to the default colour text.
        QCOMPARE(button.fontColors,
                 QStringList({QStringLiteral("rgb(1,2,3);"), QStringLiteral("rgb(4,5,6);"),
                              QStringLiteral("rgb(10,10,10);"), QStringLiteral("rgb(10,10,10);")}));
    }
    else
    {
        QVERIFY(button.fontColors.isEmpty());
    }
    // Minimum and maximum are set to the same value, which is how the button gets its fixed size.
    QCOMPARE(button.minimum, fixed);
    QCOMPARE(button.maximum, fixed);
}

void SkinReadersTest::buttonStyle()
{
    SkinTree tree;
    tree.Write(QStringLiteral("Resources/OEMStyle.conf"), "[BOLDER]\nbordercolor=9:8:7\n");
    tree.Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
               "[Btn]\nNormal=n.png\nHover=h.png\nClick=c.png\nCheck=k.png\nDisable=d.png\nFontNormal=1:1:1\n"
               "FontHover=2:2:2\nsize=40:22\n[NoSize]\nNormal=n.png\n");
    CAppContext ctx(tree.AppDir());
    const QString dir = ctx.m_buttonsDir;
    int width = -1, height = -1;
    // The last two arguments are whether the button can be checked and how wide its border is in
    // pixels. Width and height are filled from the "size" key.
    const QString checkable =
        ctx.ButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("Btn"), width, height, true, 1);
    QCOMPARE(width, 40);
    QCOMPARE(height, 22);
    // The border colour comes from OEMStyle.conf and the rest from the button's own section, so
    // this rule joins both files.
    QVERIFY(checkable.contains(QStringLiteral("QToolButton{background-image:url(%1/n.png);color:rgb(1,1,1);"
                                              "border:1px solid rgb(9,8,7);border-radius:4px;}")
                                   .arg(dir)));
    // A checkable button shows the "Check" picture while it is pressed, the same as when it is
    // checked, and takes the hover text colour in both states.
    QVERIFY(checkable.contains(
        QStringLiteral("QToolButton:pressed{background-image:url(%1/k.png);color:rgb(2,2,2);}").arg(dir)));
    QVERIFY(checkable.contains(
        QStringLiteral("QToolButton:checked{background-image:url(%1/k.png);color:rgb(2,2,2);}").arg(dir)));
    // The disabled state uses Qt's own pseudo-state and keeps the normal text colour.
    QVERIFY(checkable.contains(
        QStringLiteral("QToolButton:disabled{background-image:url(%1/d.png);color:rgb(1,1,1);}").arg(dir)));
    QVERIFY(!checkable.contains(QStringLiteral(":disable{")));

    const QString plain =
        ctx.ButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("Btn"), width, height, false, 0);
    // With a width of 0 the border rule stays in the sheet as 0px. As the button is not checkable,
    // pressing it now shows the "Click" picture, c.png.
    QVERIFY(plain.contains(QStringLiteral("border:0px solid")));
    QVERIFY(plain.contains(QStringLiteral("QToolButton:pressed{background-image:url(%1/c.png);").arg(dir)));

    // Without a "size" key the two arguments keep what the caller put in, so callers must set them
    // before the call.
    width = 5;
    height = 6;
    const QString noSize =
        ctx.ButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("NoSize"), width, height, false, 1);
    QCOMPARE(width, 5);
    QCOMPARE(height, 6);
    QVERIFY(noSize.contains(QStringLiteral("color:rgb(10,10,10);"))); // the main colour
}

void SkinReadersTest::tabButtonStyle()
{
    SkinTree tree;
    tree.Write(QStringLiteral("Resources/OEMStyle.conf"), "[FONT]\nmaincolor=20:30:40\n");
    // This picture must really exist, because the tab's size is taken from it: 64 by 24 becomes
    // min-width:64 with both heights at 24. The other pictures are only named in the style, so
    // they are not written.
    tree.WritePicture(QStringLiteral("Resources/buttons/tab.png"), QSize(64, 24));
    tree.Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
               "[Tab]\nNormal=tab.png\nHover=th.png\nChecked=tc.png\nDisable=td.png\nfontChecked=1:2:3\n"
               "[Tab2]\nNormal=tab.png\nfontStart=25\nfontNormal=4:5:6\n");
    CAppContext ctx(tree.AppDir());
    int start = -1;
    QColor normal, checked;
    const QString style =
        ctx.TabButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("Tab"), start, normal, checked);
    // The section has no "fontStart" and no "fontNormal", so the text starts at the default 10 and
    // the normal colour is the main colour from OEMStyle.conf.
    QCOMPARE(start, 10);
    QCOMPARE(normal, QColor(20, 30, 40));
    QCOMPARE(checked, QColor(1, 2, 3));
    const QString dir = ctx.m_buttonsDir;
    QCOMPARE(style,
             QStringLiteral(
                 " QToolButton{background-image:url(%1/tab.png);min-width:64;max-height:24;min-height:24;}"
                 "QToolButton:hover{background-image:url(%1/th.png);}"
                 "QToolButton:checked{background-image:url(%1/tc.png);}"
                 "QToolButton:disabled{background-image:url(%1/td.png);}")
                 .arg(dir));
    // The same variables go in again with the first call's results. The checked colour must change
    // from 1,2,3 to the main colour, so a missing key resets the argument here, whereas
    // ButtonStyle leaves its size arguments alone.
    ctx.TabButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("Tab2"), start, normal, checked);
    QCOMPARE(start, 25);
    QCOMPARE(normal, QColor(4, 5, 6));
    QCOMPARE(checked, QColor(20, 30, 40));
}

void SkinReadersTest::checkButtonStyle()
{
    SkinTree tree;
    tree.Write(QStringLiteral("Resources/buttons/PicSetting.Conf"),
               "[PTZ_DIRECTION]\nNormal=a.png\nHover=b.png\nChecked=c.png\nDisable=d.png\n");
    CAppContext ctx(tree.AppDir());
    QString normal, hover, checked, disable;
    ctx.CheckButtonStyle(QStringLiteral("PicSetting.Conf"), QStringLiteral("PTZ_DIRECTION"), normal, hover,
                         checked, disable);
    const QString dir = ctx.m_buttonsDir;
    // Each path is the buttons folder, a slash and the name from the file. Four different names
    // show that no argument is swapped with another.
    QCOMPARE(QStringList({normal, hover, checked, disable}),
             QStringList({dir + "/a.png", dir + "/b.png", dir + "/c.png", dir + "/d.png"}));
}

// Supplies main with an application object, without which the pixmaps behind the icons could not
// be made.
QTEST_MAIN(SkinReadersTest)
#include "SkinReadersTest.moc"
