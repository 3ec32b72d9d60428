// Collapsible sections and their titles.

#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "KitTest.h"

#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace KitTest;

// Opens and closes sections by pressing their titles, and checks the content's visibility, the
// title's check state and the signals of both. Most tests start from a Section, which is closed
// and shown, so the first press opens it. The skin folders belong to the shared application
// context; a test that points them elsewhere has to put them back.
class tst_Sections : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_skin;

    // A complete section for one test. The window takes over title and content, so the two
    // pointers are only for access and must not be deleted here.
    struct Section
    {
        CElasticWnd wnd;
        CEladticTitle* title = new CEladticTitle(QStringLiteral("Options"), 1);
        QWidget* content = new QWidget;
        Section()
        {
            wnd.setTitleWidget(title, true);
            wnd.setContentWidget(content);
            // A known start: the first press in a test expands the section.
            wnd.setExpanded(false);
            // isVisible is true only while the parents are shown too, so without this the content
            // would count as hidden even in an open section.
            wnd.show();
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_skin.isValid());
        useSkin(m_skin.path());
    }

    // The arrow at the title's right end lies beside the text, not over its last letters.
    void titleLeavesRoomForItsArrow()
    {
        CEladticTitle title(QString(), 1);
        // The title is built without text, so its width has to follow this later change.
        title.setText(QStringLiteral("Basic settings"));
        QLabel* text = title.titleLabel();
        QVERIFY(text->width() >= text->fontMetrics().horizontalAdvance(QStringLiteral("Basic settings")));
        // Left margin and text together must end at least 16 pixels before the right edge, where
        // the arrow is.
        QVERIFY(title.width() - 16 >= title.layout()->contentsMargins().left() + text->width());
    }

    void clickToggles()
    {
        Section s;
        QSignalSpy expanded(&s.wnd, &CElasticWnd::expanded);
        QSignalSpy active(&s.wnd, &CElasticWnd::sig_activeWidget);
        QSignalSpy checked(s.title, &CEladticTitle::checked);
        // The press alone toggles; no release is needed.
        press(s.title);
        QVERIFY(s.content->isVisible());
        QVERIFY(s.wnd.isExpanded());
        QVERIFY(s.title->isChecked());
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(expanded.at(0).at(0).value<QWidget*>(), &s.wnd);
        press(s.title);
        QVERIFY(s.content->isHidden());
        QVERIFY(!s.title->isChecked());
        // expanded is sent on opening only, so it stays at 1 after the close, while
        // sig_activeWidget and checked count both presses.
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(active.count(), 2);
        QCOMPARE(checked.count(), 2);
        // Other mouse buttons neither toggle the section nor report it as active.
        press(s.title, QPoint(5, 5), Qt::RightButton);
        QVERIFY(s.content->isHidden());
        QCOMPARE(active.count(), 2);
    }

    void alwaysExpandedIgnoresClicks()
    {
        Section s;
        // This opens the section by itself, though the fixture left it closed.
        s.wnd.setAlwaysExpanded(true);
        QVERIFY(s.content->isVisible());
        QVERIFY(s.title->isChecked());
        QVERIFY(!s.title->isClickable());
        QSignalSpy active(&s.wnd, &CElasticWnd::sig_activeWidget);
        QSignalSpy clicked(s.title, &CEladticTitle::clicked);
        press(s.title);
        press(s.title);
        // A press still reports the section as active, but the title sends no clicked signal and
        // nothing closes.
        QCOMPARE(active.count(), 2);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(s.content->isVisible());
        QVERIFY(s.title->isChecked());
        s.wnd.setAlwaysExpanded(false);
        QVERIFY(!s.wnd.isAlwaysExpanded());
    }

    void keepOpenShowsContentAnyway()
    {
        Section s;
        s.wnd.setExpanded(true);
        // Set after opening, so that the next press is an attempt to close. The section refuses by
        // showing its content again, which sends expanded once more.
        s.wnd.setCollapsible(false);
        QSignalSpy expanded(&s.wnd, &CElasticWnd::expanded);
        press(s.title); // would collapse
        QVERIFY(s.content->isVisible());
        QCOMPARE(expanded.count(), 1);
        QVERIFY(s.wnd.isExpanded());
        QVERIFY(!s.title->isChecked()); // the title still toggles its arrow
    }

    // A page that cannot scroll keeps room for a closed section's content: the section tells it,
    // closed or open, from its title's height, its content's minimum and its own margins.
    void tellsTheHeightItNeedsOpen()
    {
        Section s;
        s.content->setMinimumHeight(50);
        s.wnd.setMargin(3);
        const int open = 3 + 20 + 50 + 3; // a text title is 20 high
        QCOMPARE(s.wnd.openMinimumHeight(), open);
        // Closed, the ordinary size hint leaves the content out, so it is below the 76 that
        // openMinimumHeight gives. Once open, both are 76.
        QVERIFY(s.wnd.minimumSizeHint().height() < open);
        s.wnd.setExpanded(true);
        QCOMPARE(s.wnd.openMinimumHeight(), open);
        QCOMPARE(s.wnd.minimumSizeHint().height(), open);
    }

    void replacingDestroysThePrevious()
    {
        Section s;
        // Both pointers are checked right after the exchange without running the event loop, so
        // the old widgets must be destroyed at once. From then on the fixture's title and content
        // dangle and must not be used.
        QPointer<QWidget> oldTitle = s.title;
        QPointer<QWidget> oldContent = s.content;
        auto* newTitle = new CEladticTitle(QStringLiteral("Other"), 1);
        s.wnd.setTitleWidget(newTitle, true);
        s.wnd.setContentWidget(new QWidget);
        QVERIFY(oldTitle.isNull());
        QVERIFY(oldContent.isNull());
        QCOMPARE(s.wnd.titleWidget(), newTitle);
        QSignalSpy active(&s.wnd, &CElasticWnd::sig_activeWidget);
        // Shows that a replacement title is connected to the section like the first one.
        press(newTitle);
        QCOMPARE(active.count(), 1);
    }

    void pictureTitles_data()
    {
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<int>("height");
        QTest::newRow("picture present") << true << 26;
        // Without a picture there is nothing to take a height from, so the title collapses to 0.
        QTest::newRow("picture missing") << false << 0;
    }

    void pictureTitles()
    {
        QFETCH(bool, withPicture);
        QFETCH(int, height);
        QTemporaryDir skin;
        // Each case uses its own folder, so the picture of one cannot be found by the other. The
        // files must be in place before the title is built.
        useSkin(skin.path());
        QByteArray conf = "[MainWnd]\neladticck=ck.png\n";
        if (withPicture)
        {
            QVERIFY(writePicture(skin.filePath("icons/el.png"), Qt::gray, QSize(200, 26)));
            conf += "eladtic=el.png\n";
        }
        QVERIFY(writeFile(skin.path(), "icons/IconSetting.Conf", conf));
        CEladticTitle title(QStringLiteral("Picture"), 0);
        QCOMPARE(title.height(), height);
        QCOMPARE(title.maximumHeight(), height);
        title.setChecked(true);
        // ck.png is never written; only its name in the style sheet is checked.
        QVERIFY(title.styleSheet().contains("ck.png"));
        title.setChecked(false);
        // Without an entry the file name is empty, so the address ends at the icons folder.
        QVERIFY(title.styleSheet().contains(withPicture ? "el.png" : "url(" + skin.path() + "/icons/)"));
        // Setting a text turns a picture title (mode 0) into a text title (mode 1), with a label
        // and a width made of margin, text and arrow room.
        title.setText("Now text");
        QCOMPARE(title.mode(), 1);
        QCOMPARE(title.text(), QString("Now text"));
        QVERIFY(title.titleLabel()->font().bold());
        QCOMPARE(title.width(), title.layout()->contentsMargins().left() + title.titleLabel()->width() +
                                    CEladticTitle::kArrowRoom);
        // The local folder is deleted when this function ends, so the shared context must point to
        // the common skin again.
        useSkin(m_skin.path());
    }
};

QTEST_MAIN(tst_Sections)
#include "tst_Sections.moc"
