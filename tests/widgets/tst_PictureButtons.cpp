// Picture button state pictures and the push button's command reports.

#include "CPictureButton.h"
#include "CPushButton.h"
#include "KitTest.h"

#include <QSignalSpy>
#include <QTest>

using namespace KitTest;

// Feeds picture buttons with enter, leave, press and release events and with calls from code, then
// checks which state picture they show; push buttons are checked for the command signals they send
// and for their bold font. Each picture has a colour of its own, so the picture index and the
// picture really painted can be checked apart. The pictures are written once and shared, while
// each test makes its own button.
class tst_PictureButtons : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The position is the state index. 0 to 3 are normal, hover, pressed and disabled; 4, 5 and 7
    // are normal, hover and disabled while checked.
    QStringList m_pictures;
    // Hue steps of 40 keep the eight pictures apart: index 7 gives 280, and a valid hue ends at
    // 359.
    static QColor colorOf(int i) { return QColor::fromHsv(i * 40, 200, 200); }

    // The colour the button's background brush shows, to tell which picture it carries.
    static QColor shownColor(const CPictureButton& b)
    {
        // The picture is carried as a texture in the palette, under the widget's background role.
        // One pixel is enough because each picture has a single colour; without a texture the
        // result is an invalid colour.
        const QPixmap pm = b.palette().brush(b.backgroundRole()).texture();
        return pm.isNull() ? QColor() : pm.toImage().pixelColor(1, 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 8; ++i)
        {
            const QString path = m_dir.filePath(QStringLiteral("state%1.png").arg(i));
            QVERIFY(writePicture(path, colorOf(i)));
            m_pictures << path;
        }
    }

    void fewPicturesNeverChangeTheLook()
    {
        CPictureButton b;
        b.resize(40, 20);
        // Four pictures are the smallest set that gives states. With three the index stays -1, and
        // neither events nor direct calls may change the background.
        b.setPictures(m_pictures.mid(0, 3));
        // Copied after setPictures, so the comparison covers just the events and calls that
        // follow.
        const QPalette before = b.palette();
        enter(&b);
        press(&b);
        leave(&b);
        release(&b);
        b.setPictureIndex(2);
        b.setEnabledState(false);
        QCOMPARE(b.pictureIndex(), -1);
        QVERIFY(b.palette().brush(b.backgroundRole()) == before.brush(b.backgroundRole()));
    }

    // Each letter of "steps" is one action, and "expected" is the picture index after the last.
    // "epl" goes 0, 1, 1, 2: the press leaves the hover picture, and the pressed one appears when
    // the mouse leaves with the button held.
    void pictureFollowsEvents_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("expected");
        // e enter, l leave, p press, r release (inside), c check by code, u uncheck by code,
        // d setEnabledState(false), E setEnabledState(true), k made checkable after the pictures
        QTest::newRow("press shows no pressed picture") << false << "ep" << 1;
        QTest::newRow("leave while held shows pressed") << false << "epl" << 2;
        QTest::newRow("release over it shows hover") << false << "epr" << 1;
        // The release lies inside the button, yet the result is 0: hover follows enter and leave
        // events, not the mouse position.
        QTest::newRow("plain click away from mouse") << false << "pr" << 0;
        QTest::newRow("checked by code") << true << "c" << 4;
        QTest::newRow("checked by code under mouse") << true << "ec" << 5;
        QTest::newRow("checked then left") << true << "ecl" << 4;
        QTest::newRow("unchecked by code") << true << "cu" << 0;
        QTest::newRow("click checks under mouse") << true << "epr" << 5;
        // The first click checks the button (1 to 5), the second unchecks it (5 to 1); the mouse
        // is over it throughout.
        QTest::newRow("second click unchecks") << true << "eprpr" << 1;
        QTest::newRow("disabled while checked") << true << "cd" << 7;
        QTest::newRow("disabled while unchecked") << true << "d" << 3;
        // Disabling keeps the check mark, so enabling returns to the checked picture: 4, 7, 4.
        QTest::newRow("enabled again while checked") << true << "cdE" << 4;
        QTest::newRow("disabled ignores hover") << false << "de" << 3;
        // The button received four pictures, so it has none for the checked states and stays at 0
        // even when checked.
        QTest::newRow("checkable afterwards keeps four") << false << "kc" << 0;
    }

    void pictureFollowsEvents()
    {
        QFETCH(bool, checkable);
        QFETCH(QString, steps);
        QFETCH(int, expected);
        CPictureButton b;
        b.resize(40, 20);
        // Comes before setPictures, so the button is already checkable when its eight pictures
        // arrive. Step k tests the opposite order.
        b.setCheckable(checkable);
        b.setPictures(checkable ? m_pictures : m_pictures.mid(0, 4));
        QCOMPARE(b.pictureIndex(), 0);
        for (QChar s : steps)
        {
            switch (s.toLatin1())
            {
            case 'e':
                enter(&b);
                break;
            case 'l':
                leave(&b);
                break;
            case 'p':
                press(&b);
                break;
            case 'r':
                release(&b);
                break;
            case 'c':
                b.setChecked(true);
                break;
            case 'u':
                b.setChecked(false);
                break;
            case 'd':
                b.setEnabledState(false);
                break;
            case 'E':
                b.setEnabledState(true);
                break;
            case 'k':
                b.setCheckable(true);
                break;
            }
        }
        QCOMPARE(b.pictureIndex(), expected);
        // The index alone could be right while an old picture is still painted, so the colour is
        // compared as well.
        QCOMPARE(shownColor(b).rgb(), colorOf(expected).rgb());
    }

    void fontColoursFollowTheState()
    {
        CPictureButton b;
        b.resize(40, 20);
        b.setCheckable(true);
        // In order: normal, hover, pressed or checked, disabled.
        b.setFontColors({"rgb(1,1,1);", "rgb(2,2,2);", "rgb(3,3,3);", "rgb(4,4,4);"});
        b.setPictures(m_pictures);
        QVERIFY(b.styleSheet().contains("rgb(1,1,1);"));
        enter(&b);
        QVERIFY(b.styleSheet().contains("rgb(2,2,2);"));
        b.setChecked(true); // checked states share the press colour
        QVERIFY(b.styleSheet().contains("rgb(3,3,3);"));
        b.setEnabledState(false);
        // A button disabled while checked keeps the third colour; the fourth is not used for it.
        QVERIFY(b.styleSheet().contains("rgb(3,3,3);"));
    }

    // "phases" lists the second argument of each sig_btnClick. A plain button sends 0 at the press
    // and 1 at the release. In toggle mode the press is silent and the release sends the new
    // state: 0 for on, 1 for off, so "prpr" gives 0, 1.
    void pushButtonReports_data()
    {
        QTest::addColumn<bool>("withValue");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("phases");
        QTest::newRow("no value, no signal") << false << false << "prpr" << QList<int>{};
        QTest::newRow("press then release") << true << false << "pr" << QList<int>{0, 1};
        QTest::newRow("held down") << true << false << "p" << QList<int>{0};
        QTest::newRow("toggle: press silent") << true << true << "p" << QList<int>{};
        QTest::newRow("toggle: on then off") << true << true << "prpr" << QList<int>{0, 1};
    }

    void pushButtonReports()
    {
        QFETCH(bool, withValue);
        QFETCH(bool, toggle);
        QFETCH(QString, steps);
        QFETCH(QList<int>, phases);
        CPushButton b;
        b.resize(30, 30);
        b.setCheckable(toggle);
        b.setToggleMode(toggle);
        // The value makes the button report: without it no signal is sent, and with it each signal
        // carries 7 as its first argument.
        if (withValue)
            b.setState(7);
        QSignalSpy spy(&b, &CPushButton::sig_btnClick);
        for (QChar s : steps)
            s == QLatin1Char('p') ? press(&b) : release(&b);
        QCOMPARE(spy.count(), phases.size());
        for (int i = 0; i < phases.size(); ++i)
        {
            QCOMPARE(spy.at(i).at(0).toInt(), 7);
            QCOMPARE(spy.at(i).at(1).toInt(), phases.at(i));
        }
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
    }

    void pushButtonBoldWhileHeldAndChecked()
    {
        CPushButton b;
        b.setCheckable(true);
        b.setState(3);
        QSignalSpy clicks(&b, &CPushButton::sig_btnClick);
        // Bold shows that the button is held, so it ends with the release although the button can
        // be checked.
        press(&b);
        QVERIFY(b.font().bold());
        release(&b);
        QVERIFY(!b.font().bold());
        // Starts again from unchecked, so that emitChecked has a state to change, and drops the
        // reports of the click above.
        b.setChecked(false);
        clicks.clear();
        // Checks the button from code: it turns bold as if held, but no command is sent.
        b.emitChecked(true);
        QVERIFY(b.isChecked());
        QVERIFY(b.font().bold());
        QCOMPARE(clicks.count(), 0);
    }
};

QTEST_MAIN(tst_PictureButtons)
#include "tst_PictureButtons.moc"
