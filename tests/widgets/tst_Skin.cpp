// The project's own skin: every picture the kit's sections name exists and loads, and the shared
// skin values and style fragments read back as the widgets expect them.

#include "app/CAppContext.h"
#include "app/Startup.h"
#include "tests/common/ColourContrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

using namespace colourcontrast;

// Runs the project's real resources folder through CAppContext and checks what comes out. The
// first slot builds a temporary program folder with a link to those resources and makes the one
// context that the value, fragment and button style tests read. The picture test goes round the
// context and reads the configuration files directly, once per data row. The last test needs no
// context: it applies the application's palette and style sheet, grabs a small window of controls
// and measures contrast in the picture.
class tst_Skin : public QObject
{
    Q_OBJECT
private:
    // Declared before m_ctx, so it is destroyed after it: the folder outlives the context that was
    // given a path inside it.
    QTemporaryDir m_root;
    std::unique_ptr<CAppContext> m_ctx;
    // The macro has to expand to a string literal, because it is joined to "/resources" at compile
    // time.
    const QString m_resources = QStringLiteral(VISTREL_SOURCE_DIR "/resources");

private slots:
    void initTestCase()
    {
        // A program folder whose ../Resources is the project's resources folder.
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir("bin"));
        // A link rather than a copy, so the tests read the project's files as they stand. The name
        // and place matter: seen from bin, this is ../Resources.
        QVERIFY(QFile::link(m_resources, m_root.filePath("Resources")));
        m_ctx = std::make_unique<CAppContext>(m_root.filePath("bin"));
        // An empty folder name here would mean the context had not found its resources, and the
        // later tests would fail for that reason alone.
        QVERIFY(!m_ctx->m_resourcesDir.isEmpty());
    }

    void namedPicturesExist_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("buttons") << "buttons/PicSetting.Conf";
        QTest::newRow("icons") << "icons/IconSetting.Conf";
    }

    void namedPicturesExist()
    {
        QFETCH(QString, file);
        const QString path = m_resources + "/" + file;
        QSettings settings(path, QSettings::IniFormat);
        // QSettings reports no error for a file that does not exist, so this catches a malformed
        // file only; the count at the end catches a missing one.
        QCOMPARE(settings.status(), QSettings::NoError);
        const QDir folder = QFileInfo(path).dir();
        int checked = 0;
        for (const QString& key : settings.allKeys())
        {
            const QString value = settings.value(key).toString();
            // Only values that begin with this prefix are taken as picture names; sizes, colours
            // and the like pass by unchecked.
            if (!value.startsWith("kit_"))
                continue;
            // Names are relative to the folder of the configuration file, so
            // "buttons/PicSetting.Conf" has its pictures looked up in "buttons". canRead looks at
            // the content too, so a file that is present but is no picture fails.
            QImageReader reader(folder.filePath(value));
            QVERIFY2(reader.canRead(), qPrintable(key + " -> " + value));
            ++checked;
        }
        // Without a lower bound the test would pass on an empty or unread file, where the loop
        // checks nothing.
        QVERIFY(checked > 40);
    }

    void sharedValues()
    {
        QCOMPARE(m_ctx->m_ptzPadSize, QSize(127, 127));
        QCOMPARE(m_ctx->m_ptzOuterRadius, 62);
        QCOMPARE(m_ctx->m_ptzInnerRadius, 25);
        QCOMPARE(m_ctx->m_margins, QMargins(4, 4, 4, 4));
        QCOMPARE(m_ctx->m_mainSideWidth, 260);
        QCOMPARE(m_ctx->m_sysButtonSingleSize, QSize(36, 30));
        QCOMPARE(m_ctx->m_subSideItemSelColor, QColor(95, 227, 255));
        // The text carries its own closing semicolon, unlike the QColor above.
        QCOMPARE(m_ctx->m_borderColorText, QString("rgb(56,65,75);"));
        for (int kind : {0, 1, 2, 3, 4, 5})
            QVERIFY(!m_ctx->TreeIcon(kind, 0).isNull());
    }

    void styleFragmentsKeepTheirPunctuation()
    {
        // In an INI file read by QSettings a bare semicolon starts a comment and a bare comma
        // splits a value into a list. Style text is full of both, so these checks look for the
        // ends and braces that such reading would lose.
        QCOMPARE(m_ctx->ConfValue("OEMStyle.conf", "/MultiView/MAIN_BKGround"),
                 QString("background-color:#1a1f24;"));
        QVERIFY(
            m_ctx->ConfValue("OEMStyle.conf", "/MultiView/ListHead_Split").startsWith("QSplitter::handle{"));
        QVERIFY(
            m_ctx->ConfValue("OEMStyle.conf", "/MultiView/TITLE_POPBKGround").contains("stop:1 #20262d);"));
    }

    void buttonStylesAndTabs()
    {
        // ButtonStyle returns the style text and hands the picture size back through these two;
        // starting from 0 shows that the 16 by 16 was really written.
        int w = 0;
        int h = 0;
        const QString style = m_ctx->ButtonStyle("PicSetting.Conf", "MYSLIDER_operation_ADD", w, h, false, 0);
        QCOMPARE(QSize(w, h), QSize(16, 16));
        QVERIFY(style.contains("kit_slider_add_normal.png"));
        int start = 0;
        QColor normal;
        QColor checked;
        const QString tab =
            m_ctx->TabButtonStyle("PicSetting.Conf", "ItemTitle_type0", start, normal, checked);
        QCOMPARE(start, 14);
        QVERIFY(tab.contains("kit_tab0_checked.png"));
        // Filled with paths that must be usable as they are, since each is tested for existence
        // without adding a folder.
        QString pictures[4];
        m_ctx->CheckButtonStyle("PicSetting.Conf", "PTZ_DIRECTION", pictures[0], pictures[1], pictures[2],
                                pictures[3]);
        for (const QString& p : pictures)
            QVERIFY2(QFile::exists(p), qPrintable(p));
    }

    // The application's style sheet and palette: the frame and tick of a check box, the arrow of
    // a drop-down list and the arrows of a spin box are drawn, and stand out from what they are
    // drawn on as text must.
    void controlMarksStandOut()
    {
        const QString appDir = m_root.filePath("bin");
        // Palette and style sheet belong to the whole application, so the old palette is kept to
        // be put back at the end.
        const QPalette palette = qApp->palette();
        qApp->setPalette(ApplicationPalette(appDir));
        qApp->setStyleSheet(ApplicationStyleSheet(appDir));
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* unchecked = new QCheckBox(&host);
        auto* checked = new QCheckBox(&host);
        checked->setChecked(true);
        auto* combo = new QComboBox(&host);
        combo->addItems({"One", "Two"});
        auto* spin = new QSpinBox(&host);
        spin->setRange(0, 10);
        // Away from both ends of 0 to 10, so that neither arrow is drawn as disabled.
        spin->setValue(5);
        for (QWidget* w : std::initializer_list<QWidget*>{unchecked, checked, combo, spin})
            row->addWidget(w);
        host.resize(420, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage picture = host.grab().toImage();
        // The style gives rectangles in a control's own coordinates, while the picture is of the
        // whole host; this moves them across.
        const auto place = [&](QWidget* w, const QRect& r)
        { return r.translated(w->mapTo(&host, QPoint(0, 0))); };
        // The top three rows of the picture, over its full width, stand for the background that
        // the check box frame is compared with.
        const QColor back = Dominant(picture, QRect(0, 0, picture.width(), 3));

        QStyleOptionButton box;
        box.initFrom(unchecked);
        const QRect frame = place(
            unchecked, unchecked->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, unchecked));
        QVERIFY2(Strongest(picture, frame, back) >= 3.0, "the frame of an unchecked box");
        box.initFrom(checked);
        // Two pixels are cut from each side so that the frame cannot pass for the tick: a 16 pixel
        // box would leave 12. The tick is then compared with the main colour inside the box, not
        // with the window.
        const QRect inside =
            place(checked, checked->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, checked))
                .adjusted(2, 2, -2, -2);
        QVERIFY2(Strongest(picture, inside, Dominant(picture, inside)) >= 3.0, "the tick of a checked box");

        QStyleOptionComboBox list;
        list.initFrom(combo);
        // initFrom fills only the general part of the option, so the parts of a complex control
        // are named by hand.
        list.subControls = QStyle::SC_All;
        const QRect arrow = place(combo, combo->style()->subControlRect(QStyle::CC_ComboBox, &list,
                                                                        QStyle::SC_ComboBoxArrow, combo));
        // Checked first, since a contrast measured over a sliver would say little about the arrow.
        QVERIFY2(arrow.width() > 4, "a drop-down list has room for its arrow");
        QVERIFY2(Strongest(picture, arrow, Dominant(picture, arrow)) >= 3.0, "the arrow of a drop-down list");

        QStyleOptionSpinBox field;
        field.initFrom(spin);
        field.subControls = QStyle::SC_All;
        // Matches the state of the box, whose value of 5 can step both ways.
        field.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        for (QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
        {
            const QRect button =
                place(spin, spin->style()->subControlRect(QStyle::CC_SpinBox, &field, part, spin));
            QVERIFY2(button.width() > 4 && button.height() > 4, "a spin box has room for its arrows");
            QVERIFY2(Strongest(picture, button, Dominant(picture, button)) >= 3.0,
                     "the arrows of a spin box");
        }
        qApp->setStyleSheet(QString());
        qApp->setPalette(palette);
    }
};

// Supplies main() with the application object that the widgets, palette and style sheet need.
QTEST_MAIN(tst_Skin)
#include "tst_Skin.moc"
