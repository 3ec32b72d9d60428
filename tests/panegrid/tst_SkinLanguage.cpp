// Tessel's own language table and skin reader, and the picture buttons drawn from the skin.
#include "CLanguageTable.h"
#include "CPictureIcon.h"
#include "CSkinReader.h"
#include "CTessel.h"
#include "CVideoPicButton.h"
#include "TesselTestSkin.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// QVERIFY returns from the function it stands in, so this helper has to be void, and a failed open
// ends only the helper while the calling test runs on. Truncate drops the former content, which
// lets a test write the same path twice. The content is flushed and the file closed when f goes
// out of scope, so a reader started after the call sees all of it.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The colour of the picture a palette-mode button shows.
QColor BackgroundOf(const QWidget& w)
{
    // Only the top left pixel is sampled, so a picture must have its state's colour there for the
    // comparison to mean anything. The brush is looked up by the widget's own background role.
    return w.palette().brush(w.backgroundRole()).texture().toImage().pixelColor(0, 0);
}
} // namespace

// Qt Test runs the slots in the order they are declared here, and that order matters. The language
// table behind GetLanguageText() and the skin reader's instance are shared by the whole process,
// so a table loaded in one test is still there in the next ones.
class TestSkinLanguage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesselTestSkin::Use(); }
    // Runs after each test function and data row, even a failed one. Tests that point the skin
    // reader at a temporary folder therefore need no restoring code of their own.
    void cleanup() { TesselTestSkin::Use(); }

    void languageEntries_data();
    void languageEntries();
    void languageFileLoadedOnce();
    void parseColour_data();
    void parseColour();
    void skinValues();
    void missingSkinGivesDefaults();
    void destroyedGridMakesSkinReadAgain();
    void pictureButtonStyle();
    void paletteButtonStates();
    void checkableButtonStates();
    void buttonMadeCheckableLater();
    void fontColours();
    void styleSheetMode();
    void pictureIcon();
};

void TestSkinLanguage::languageEntries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("entry of a section") << QByteArray("[String]\nTessel.Stop=Stop\n") << "String/Tessel.Stop"
                                        << "Stop";
    // The text ends at the second '=', so "=c" is lost.
    QTest::newRow("two '=' keep the middle") << QByteArray("[String]\na=b=c\n") << "String/a"
                                             << "b";
    QTest::newRow("ends with '='") << QByteArray("[String]\nk=\n") << "String/k"
                                   << "";
    // Brackets anywhere turn the line into a section, even after an '='. The section name is the
    // line without its brackets, here "x=y", so the z entry below is found as "x=y/z".
    QTest::newRow("brackets make a section line") << QByteArray("[String]\nx=[y]\nz=1\n") << "x=y/z"
                                                  << "1";
    QTest::newRow("leading blank kept in key") << QByteArray("[String]\n key=v\n") << "String/ key"
                                               << "v";
    // Before the first section line the section name is empty, which leaves just the slash in
    // front of the key.
    QTest::newRow("no section yet") << QByteArray("key=v\n[String]\n") << "/key"
                                    << "v";
    QTest::newRow("later entry wins") << QByteArray("[S]\nk=1\nk=2\n") << "S/k"
                                      << "2";
    QTest::newRow("CRLF line ends") << QByteArray("[S]\r\nk=v\r\n") << "S/k"
                                    << "v";
    QTest::newRow("UTF-8 text") << QByteArray("[S]\nk=Kamera \xc3\xbc\n") << "S/k"
                                << QString::fromUtf8("Kamera \xc3\xbc");
    // Text() gives an empty string for a name it does not hold, whereas GetLanguageText() gives
    // back the name.
    QTest::newRow("line without '=' skipped") << QByteArray("[S]\njunk\nk=v\n") << "S/junk"
                                              << "";
}

void TestSkinLanguage::languageEntries()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lang.ini"));
    WriteFile(path, file);
    const CLanguageTable table(path);
    QCOMPARE(table.Text(name), text);
}

void TestSkinLanguage::languageFileLoadedOnce()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.ini"));
    const QString second = dir.filePath(QStringLiteral("second.ini"));
    WriteFile(first, "[String]\nTessel.Stop=Halt\nTessel.Empty=\n");
    WriteFile(second, "[String]\nTessel.Stop=Other\n");
    // Holds only while nothing in this process has loaded a table, so no earlier test may call
    // SetLanguageFile(). The lookup takes the bare key, though the file keeps it under [String].
    QCOMPARE(GetLanguageText(QStringLiteral("Tessel.Stop")), QStringLiteral("Tessel.Stop")); // no table yet
    // The empty path must not use up the single load: if it did, the first file would be ignored
    // and "Halt" never found.
    CTessel::SetLanguageFile(QString()); // an empty path loads nothing
    CTessel::SetLanguageFile(first);
    CTessel::SetLanguageFile(second); // ignored
    QCOMPARE(GetLanguageText(QStringLiteral("Tessel.Stop")), QStringLiteral("Halt"));
    // An entry with an empty text falls back to its name, just as a missing entry does.
    QCOMPARE(GetLanguageText(QStringLiteral("Tessel.Empty")), QStringLiteral("Tessel.Empty"));
    QCOMPARE(GetLanguageText(QStringLiteral("Missing")), QStringLiteral("Missing"));
}

void TestSkinLanguage::parseColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("three numbers") << "10:20:30" << QColor(10, 20, 30);
    // With two numbers, blue repeats the second one.
    QTest::newRow("two numbers") << "10:20" << QColor(10, 20, 20);
    QTest::newRow("no ':'") << "123" << QColor(249, 249, 249);
    QTest::newRow("starts with ':'") << ":1:2" << QColor(249, 249, 249);
    QTest::newRow("empty") << "" << QColor(249, 249, 249);
    // A part that is not a number counts as 0 and does not reject the whole text.
    QTest::newRow("part not a number") << "x:5:y" << QColor(0, 5, 0);
    // Each part is clamped to 0..255 separately: 300 becomes 255 and -4 becomes 0.
    QTest::newRow("out of range kept in range") << "300:-4:7" << QColor(255, 0, 7);
}

void TestSkinLanguage::parseColour()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // The start value equals the expected colour of the rows that hold no usable colour, so those
    // rows prove that ParseColour() leaves its argument untouched.
    QColor c(249, 249, 249);
    CSkinReader::ParseColour(text, c);
    QCOMPARE(c, colour);
}

void TestSkinLanguage::skinValues()
{
    CSkinReader* skin = CSkinReader::GetInstance();
    QCOMPARE(skin->ResourcesDir(), TesselTestSkin::FixtureResources());
    QCOMPARE(skin->ButtonsDir(), TesselTestSkin::FixtureResources() + QStringLiteral("/buttons"));
    QCOMPARE(skin->IconsDir(), TesselTestSkin::FixtureResources() + QStringLiteral("/icons"));
    QCOMPARE(skin->BarPlace(), 0);
    QCOMPARE(skin->BarHeight(), 30);
    QCOMPARE(skin->ContentSpace(), 2);
    QCOMPARE(skin->StopBtnMinWidth(), 40);
    QCOMPARE(skin->StopBtnMaxWidth(), 60);
    QCOMPARE(skin->StopBtnHeight(), 24);
    QCOMPARE(skin->OneScreenBtnWidth(), 24);
    QCOMPARE(skin->OneScreenBtnHeight(), 22);
    QCOMPARE(skin->BarStyle(), QStringLiteral("QFrame{background:#202020;}"));
    QCOMPARE(skin->PaneStyle(), QStringLiteral("QFrame#CVideoWidget{background:#000000;}"));
    QCOMPARE(skin->TitleStyle(), QStringLiteral("color:red;"));
    QCOMPARE(skin->FlushColour(), QColor(10, 20, 30));
    QCOMPARE(skin->ConfValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/SUB_BKGround")),
             QStringLiteral("background:#303030;"));
    QCOMPARE(skin->PtzIconPath(QStringLiteral("ptzup")), skin->IconsDir() + QStringLiteral("/icon_a.png"));
    // An empty name gives the icons folder without a trailing slash.
    QCOMPARE(skin->PtzIconPath(QString()), skin->IconsDir());
}

void TestSkinLanguage::missingSkinGivesDefaults()
{
    QTemporaryDir dir;
    CSkinReader::SetApplicationDir(dir.filePath(QStringLiteral("bin")));
    // The instance holds values already read, so it has to be dropped before GetInstance() for the
    // new folder to take effect.
    CSkinReader::ReleaseInstance();
    CSkinReader* skin = CSkinReader::GetInstance();
    QCOMPARE(skin->ResourcesDir(), QString());
    QCOMPARE(skin->IconsDir(), QString());
    QCOMPARE(skin->BarHeight(), 0);
    QCOMPARE(skin->BarStyle(), QString());
    QCOMPARE(skin->FlushColour(), QColor(249, 249, 249));
    // Without a bar height the panes fill the whole grid.
    CTessel grid(nullptr, WND_TYPE_LIVE, 4);
    grid.resize(400, 300);
    grid.show();
    QCOMPARE(grid.PaneArea(), QRect(0, 0, 400, 300));
}

void TestSkinLanguage::destroyedGridMakesSkinReadAgain()
{
    QTemporaryDir dir;
    // The reader looks for Resources beside the application folder, so it is created next to
    // "bin". "bin" itself need not exist.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Resources")));
    const QString conf = dir.filePath(QStringLiteral("Resources/OEMStyle.conf"));
    WriteFile(conf, "[Tessel_MonitoBar]\nBarHeight=11\nBarPlace=1\n");
    CSkinReader::SetApplicationDir(dir.filePath(QStringLiteral("bin")));
    CSkinReader::ReleaseInstance();
    auto* live = new CTessel(nullptr, WND_TYPE_LIVE, 4);
    CTessel alarm(nullptr, WND_TYPE_ALARM, 4);
    QCOMPARE(CSkinReader::GetInstance()->BarHeight(), 11);
    WriteFile(conf, "[Tessel_MonitoBar]\nBarHeight=22\nBarPlace=1\n");
    // Rewriting the file changes nothing yet, because the values are read once and kept.
    QCOMPARE(CSkinReader::GetInstance()->BarHeight(), 11);
    // Destroying one grid is enough to drop the kept values, even though the alarm grid is still
    // alive.
    delete live;
    CTessel next(nullptr, WND_TYPE_LIVE, 4);
    QCOMPARE(CSkinReader::GetInstance()->BarHeight(), 22);
    // BarPlace other than 0 puts the bar under the panes.
    next.resize(400, 300);
    next.show();
    // The panes start at y = 0 and lose the bar's height at the bottom: 300 - 22 = 278.
    QCOMPARE(next.PaneArea(), QRect(0, 0, 400, 278));
}

void TestSkinLanguage::pictureButtonStyle()
{
    const QString b = CSkinReader::GetInstance()->ButtonsDir();
    // The order of the rules matters: in a Qt style sheet the last of several equally specific
    // matching rules wins, so checked overrides hover, and disabled overrides both. The single
    // arg() call fills all four %1 places.
    const QString expected =
        QStringLiteral("QToolButton{background-image:url(%1/state_normal.png);}QToolButton:hover{"
                       "background-image:url(%1/state_hover.png);}QToolButton:checked{background-"
                       "image:url(%1/state_checknormal.png);}QToolButton:disabled{background-"
                       "image:url(%1/state_disable.png);}")
            .arg(b);
    QCOMPARE(CSkinReader::GetInstance()->PictureButtonStyle(QStringLiteral("Plain"), false), expected);
    QCOMPARE(CSkinReader::GetInstance()->PictureButtonStyle(QStringLiteral("Plain"), true),
             expected + QStringLiteral("QToolButton::menu-indicator {image: None;}"));
    // A missing section names the folder itself.
    QVERIFY(CSkinReader::GetInstance()
                ->PictureButtonStyle(QStringLiteral("Nowhere"), false)
                .startsWith(QStringLiteral("QToolButton{background-image:url(%1/);}").arg(b)));
}

void TestSkinLanguage::paletteButtonStates()
{
    CVideoPicButton button;
    button.resize(20, 20);
    button.SetPicture(QStringLiteral("Plain"), false);
    QCOMPARE(button.Pictures().size(), 4);
    QCOMPARE(BackgroundOf(button), QColor("#102030"));
    // Enter and leave are sent as events, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(BackgroundOf(button), QColor("#204060"));
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(BackgroundOf(button), QColor("#306090"));
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(BackgroundOf(button), QColor("#204060")); // still hovered
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(BackgroundOf(button), QColor("#102030"));
    // SetEnabledState() disables the widget and also switches the picture.
    button.SetEnabledState(false);
    QCOMPARE(BackgroundOf(button), QColor("#404040"));
    QVERIFY(!button.isEnabled());
    // A resize rescales the picture shown to the new size.
    button.show();
    // The button is shown first because Qt holds back the resize event of a hidden widget until it
    // is shown.
    button.resize(30, 25);
    QCOMPARE(button.palette().brush(button.backgroundRole()).texture().size(), QSize(30, 25));
    QCOMPARE(button.CurrentState(), 3);
}

void TestSkinLanguage::checkableButtonStates()
{
    CVideoPicButton button;
    button.resize(20, 20);
    // Must come before SetPicture(), which settles how many pictures are loaded: eight for a
    // checkable button, four otherwise.
    button.setCheckable(true);
    button.SetPicture(QStringLiteral("Plain"), false);
    QCOMPARE(button.Pictures().size(), 8);
    button.setChecked(true); // toggled shows the CheckClick picture
    // Checked states are the plain ones plus 4: click is 2 + 4 = 6, disabled 3 + 4 = 7, normal 0 +
    // 4 = 4.
    QCOMPARE(button.CurrentState(), 6);
    button.SetEnabledState(false);
    QCOMPARE(button.CurrentState(), 7);
    QCOMPARE(BackgroundOf(button), QColor("#505050"));
    button.SetEnabledState(true);
    // Enabling again gives the normal checked picture, not the click picture shown before
    // disabling.
    QCOMPARE(button.CurrentState(), 4);
    QCOMPARE(BackgroundOf(button), QColor("#a01010"));
}

void TestSkinLanguage::buttonMadeCheckableLater()
{
    CVideoPicButton button;
    button.resize(20, 20);
    button.SetPicture(QStringLiteral("Plain"), false);
    button.setCheckable(true);
    button.setChecked(true);
    // Making the button checkable afterwards loads no further pictures, so the checked disabled
    // state 7 would lie outside the list and the plain state 3 is used.
    QCOMPARE(button.Pictures().size(), 4);
    button.SetEnabledState(false);
    QCOMPARE(button.CurrentState(), 3); // never a checked picture
}

void TestSkinLanguage::fontColours()
{
    CVideoPicButton button;
    button.resize(20, 20);
    button.SetPicture(QStringLiteral("FontOnlyNormal"), false);
    button.ApplyState(0);
    QCOMPARE(button.styleSheet(), QStringLiteral("QToolButton{ color:#ffffff}"));
    button.ApplyState(1); // the other colours are missing: empty
    // The style sheet is replaced as a whole, so the colour of state 0 does not linger.
    QCOMPARE(button.styleSheet(), QStringLiteral("QToolButton{ color:}"));
}

void TestSkinLanguage::styleSheetMode()
{
    CVideoPicButton button;
    // With true, ApplyState() writes the picture's path into the style sheet instead of setting a
    // palette brush.
    button.SetPicture(QStringLiteral("Plain"), true);
    button.ApplyState(2);
    QCOMPARE(button.styleSheet(), QStringLiteral("QToolButton{background-image:url(%1/state_click.png)}")
                                      .arg(TesselTestSkin::FixtureResources() + QStringLiteral("/buttons")));
    button.ApplyState(9); // no such state: unchanged
    QVERIFY(button.styleSheet().contains(QStringLiteral("state_click")));
}

void TestSkinLanguage::pictureIcon()
{
    CPictureIcon icon;
    icon.SetIcon(QStringLiteral("audio"));
    QCOMPARE(icon.iconSize(), QSize(8, 8));
    QCOMPARE(icon.IconPath(), TesselTestSkin::FixtureResources() + QStringLiteral("/icons/icon_a.png"));
    // The second argument puts the picture into the style sheet as a background, so the check
    // reads styleSheet() here and not the icon.
    icon.SetIcon(QStringLiteral("unaudio"), true);
    QCOMPARE(icon.styleSheet(), QStringLiteral("QToolButton{background-image:url(%1/icons/icon_b.png)}")
                                    .arg(TesselTestSkin::FixtureResources()));
}

// Creates the application object that the widgets need before running the slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestSkinLanguage)
#include "tst_SkinLanguage.moc"
