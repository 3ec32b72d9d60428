// The scrolling text, the label of names from outside, the folder list editor and the range box.

#include "CMytableWidget.h"
#include "CNameLabel.h"
#include "CPathListEditer.h"
#include "CRollingSubtitles.h"
#include "KitTest.h"
#include "RangeSpinBox.h"
#include "data/MonitorSchemeItems.h"
#include "tests/common/DrawnText.h"
#include "tests/common/EventCounter.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace KitTest;

namespace
{
// What a widget paints, without a background of its own.
QImage Drawn(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class ScriptedEditor : public CPathListEditer
{
public:
    QString answer;
    QString chooseFolder() override { return answer; }
    QTableWidget* table() { return findChild<QTableWidget*>("m_pathList"); }
    void click(const char* name) { findChild<QToolButton*>(name)->click(); }
};
} // namespace

class tst_SmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void subtitleTiming_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("labelWidth");
        QTest::newRow("300 wide, 200 label") << 300 << 200;
        QTest::newRow("narrow") << 50 << 120;
    }

    void subtitleTiming()
    {
        QFETCH(int, width);
        QFETCH(int, labelWidth);
        CRollingSubtitles s;
        s.label()->setFixedWidth(labelWidth);
        s.resize(width, 24);
        s.show();
        const int travel = width + labelWidth;
        QCOMPARE(s.travel(), travel);
        QCOMPARE(s.passDurationMs(), travel * 10);
        QCOMPARE(s.passPeriodMs(), travel * 12);
        QCOMPARE(s.passStartX(), width);
        QCOMPARE(s.passEndX(), width - travel);
        QCOMPARE(s.textRect().size(), QSize(labelWidth, s.label()->height()));
        QCOMPARE(s.textRect().y(), (24 - s.label()->height()) / 2);
    }

    void resizeRestartsOnlyARunningPass()
    {
        CRollingSubtitles s;
        s.setText(QStringLiteral("[Motion] 07:08:09 Gate camera"));
        s.resize(300, 24);
        s.show();
        s.resize(400, 24);
        QVERIFY(!s.isRunning());
        QVERIFY(!s.isMoving());

        s.start();
        QVERIFY(s.isRunning());
        s.resize(500, 24);
        QVERIFY(s.isRunning());
        QVERIFY(s.isMoving());
        QCOMPARE(s.passStartX(), 500);
        QCOMPARE(s.offset(), 500);
        QCOMPARE(s.passDurationMs(), (500 + s.label()->width()) * 10);
        s.stop();
        QVERIFY(!s.isRunning());
    }

    void laterTextKeepsTheLaidOutWidth()
    {
        CRollingSubtitles s;
        s.resize(300, 24);
        const int travel = s.travel();
        const int end = s.passEndX();
        s.label()->setText(QString(400, QLatin1Char('W')));
        s.label()->adjustSize();
        QCOMPARE(s.travel(), travel);
        QCOMPARE(s.passEndX(), end);
    }

    // A text given to the widget is shown whole, however long: the pass takes its width.
    void newTextIsShownWhole()
    {
        CRollingSubtitles s;
        s.resize(300, 24);
        const QString text =
            QStringLiteral("[admin]Logged in to the system ") + QString(200, QLatin1Char('W'));
        s.setText(text);
        const int need = s.label()->fontMetrics().horizontalAdvance(text);
        QVERIFY(s.label()->width() >= need);
        QVERIFY(s.textRect().width() >= need);
        QCOMPARE(s.travel(), 300 + s.label()->width());
    }

    void passesAskForTheNextText()
    {
        CRollingSubtitles s;
        s.label()->setFixedWidth(1);
        s.resize(1, 10);
        s.show(); // laid out: a pass of 24 ms
        QSignalSpy next(&s, &CRollingSubtitles::sig_nextItem);
        QSignalSpy pressed(&s, &CRollingSubtitles::sig_mousePress);
        s.start();
        QTRY_VERIFY_WITH_TIMEOUT(next.count() >= 1, 5000);
        s.stop();
        press(&s, QPoint(0, 0), Qt::RightButton);
        press(&s, QPoint(0, 0));
        QCOMPARE(pressed.count(), 1);
    }

    // A pass with nothing to show (the line as built, or the empty line of a bar without notices)
    // moves and paints nothing; its timer alone goes on asking the owner for the next text.
    void blankPassMovesAndPaintsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("as built") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("spaces") << QStringLiteral("    ");
    }
    void blankPassMovesAndPaintsNothing()
    {
        QFETCH(QString, text);
        CRollingSubtitles s;
        if (!text.isNull())
            s.label()->setText(text);
        s.label()->setFixedWidth(1);
        s.resize(10, 24); // a pass of 132 ms
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QSignalSpy next(&s, &CRollingSubtitles::sig_nextItem);
        s.start(); // the text goes out of sight, to where a pass starts
        QTRY_VERIFY_WITH_TIMEOUT(next.count() >= 1, 5000);
        EventCounter paints(QEvent::Paint);
        s.installEventFilter(&paints);
        s.label()->installEventFilter(&paints);
        QTRY_VERIFY_WITH_TIMEOUT(next.count() >= 4, 5000);
        QVERIFY(s.isRunning());
        QVERIFY(!s.isMoving());
        QCOMPARE(s.offset(), s.passStartX());
        QCOMPARE(paints.count, 0);
    }

    // The frames of a pass run only while the line is seen: they stop while the line or its window
    // is hidden or the window is minimised, and take the pass up where its clock has brought it.
    void framesRunOnlyWhileTheLineIsSeen()
    {
        qint64 nowMs = 0;
        CRollingSubtitles::SetPassClock([&nowMs] { return nowMs; });
        const auto realClock = qScopeGuard([] { CRollingSubtitles::SetPassClock({}); });
        QWidget window;
        window.resize(400, 30);
        auto* s = new CRollingSubtitles(&window);
        s->setGeometry(0, 0, 300, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        s->start();
        s->setText(QStringLiteral("[Motion] 07:08:09 Gate camera_Channel1"));
        QVERIFY(s->isMoving());
        QVERIFY(s->framesRun());

        const struct
        {
            const char* what;
            std::function<void()> hide;
            std::function<void()> show;
        } ways[] = {
            {"window hidden", [&] { window.hide(); }, [&] { window.show(); }},
            {"line hidden", [&] { s->hide(); }, [&] { s->show(); }},
            {"window minimised", [&] { window.setWindowState(Qt::WindowMinimized); },
             [&] { window.setWindowState(Qt::WindowNoState); }},
            {"window minimised and hidden",
             [&]
             {
                 window.hide();
                 window.setWindowState(Qt::WindowMinimized);
             },
             [&] { window.showNormal(); }},
        };
        for (const auto& way : ways)
        {
            way.hide();
            QVERIFY2(!s->framesRun(), way.what);
            QVERIFY2(s->isMoving(), way.what); // the pass goes on, unseen
            nowMs += 400;
            // A new pass begins unseen, as the pass timer begins one: its frames wait too.
            s->start();
            QVERIFY2(!s->framesRun(), way.what);
            QVERIFY2(s->isMoving(), way.what);
            const qint64 passStartMs = nowMs;
            nowMs += 400;
            way.show();
            QVERIFY2(s->framesRun(), way.what);
            QCOMPARE(s->offset(), 300 - int((nowMs - passStartMs) / 10));
        }
    }

    // A text moves from the right edge until it has left at the left one: travel x 10 ms, in passes
    // of travel x 12 ms; an empty text that follows stops the frames, a new text starts them.
    void passMovesTheTextAtItsSpeed()
    {
        qint64 nowMs = 1000;
        CRollingSubtitles::SetPassClock([&nowMs] { return nowMs; });
        const auto realClock = qScopeGuard([] { CRollingSubtitles::SetPassClock({}); });
        CRollingSubtitles s;
        s.resize(300, 24);
        s.show();
        s.start();
        s.setText(QStringLiteral("[Motion] 07:08:09 Gate camera_Channel1"));
        const int travel = 300 + s.label()->width();
        QCOMPARE(s.travel(), travel);
        QCOMPARE(s.passPeriodMs(), travel * 12);
        QVERIFY(s.isMoving());
        QCOMPARE(s.passDurationMs(), travel * 10);
        const qint64 startMs = nowMs;
        for (const int at : {0, travel * 5, travel * 10 - 40})
        {
            nowMs = startMs + at;
            s.showFrame();
            QCOMPARE(s.offset(), 300 - at / 10); // a pixel each 10 ms
            QVERIFY(s.isMoving());
        }
        nowMs = startMs + travel * 10;
        s.showFrame(); // the end of the pass: shown however little it moved, and the text rests
        QCOMPARE(s.offset(), 300 - travel);
        QVERIFY(!s.isMoving());

        s.start();
        QVERIFY(s.isMoving());
        s.setText(QString());
        QVERIFY(s.isRunning());
        QVERIFY(!s.isMoving());
        QCOMPARE(s.offset(), 300);
        s.setText(QStringLiteral("[admin]Login"));
        QVERIFY(s.isMoving());
    }

    // A moving text is shown once per step of a few pixels, each on a wake of its own frame timer:
    // no tick of an animation clock in between (60 a second), and no second pass of the event loop
    // for a posted paint.
    void movingTextWakesTheThreadOncePerStep()
    {
        CRollingSubtitles s;
        s.resize(600, 24);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        s.setText(QStringLiteral("[Disconnect] 07:08:09 Front recorder"));
        s.start();
        QVERIFY(s.isMoving());
        const int start = s.offset();
        constexpr int kDistancePx = 45;
        QEventLoop loop;
        EventCounter paints(QEvent::Paint, nullptr,
                            [&]
                            {
                                if (s.offset() <= start - kDistancePx)
                                    loop.quit();
                            });
        s.installEventFilter(&paints);
        EventCounter timers(QEvent::Timer);
        qApp->installEventFilter(&timers);
        int passes = 0; // of the event loop, each ending where it would wait
        const QMetaObject::Connection counting = connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++passes; });
        QTimer cap;
        cap.setSingleShot(true);
        connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        cap.start(10000);
        loop.exec();
        disconnect(counting);
        qApp->removeEventFilter(&timers);
        const int moved = start - s.offset();
        QVERIFY2(moved >= kDistancePx, qPrintable(QString::number(moved)));
        const int steps = moved / CRollingSubtitles::kStepPx;
        QVERIFY2(paints.count <= steps + 1, qPrintable(QString::number(paints.count)));
        QVERIFY2(timers.count <= steps + 1, qPrintable(QStringLiteral("%1 timer events").arg(timers.count)));
        QVERIFY2(passes <= steps + 2, qPrintable(QStringLiteral("%1 passes").arg(passes)));
    }

    // The moving text is laid out once per text, font and size, not at each frame, and looks as
    // a label of names of the same text does on the line's background, one that looks like markup
    // included.
    void movingTextIsLaidOutOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a line") << QStringLiteral("[Disconnect] 07:08:09 Front recorder");
        QTest::newRow("rich text") << QStringLiteral("<b>Front</b> recorder");
    }
    void movingTextIsLaidOutOnce()
    {
        QFETCH(QString, text);
        CRollingSubtitles s;
        s.resize(600, 24);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        const int before = s.textPictures();
        s.setText(text);
        s.setOffset(300);
        s.repaint();
        const int first = s.textPictures();
        QCOMPARE(first, before + 1);
        for (int x = 250; x > 0; x -= 50)
        {
            s.setOffset(x);
            s.repaint();
        }
        QCOMPARE(s.textPictures(), first);

        CNameLabel plain(text);
        plain.setAlignment(s.label()->alignment());
        plain.resize(s.label()->size());
        QImage expected(plain.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(s.palette().color(QPalette::Window));
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, Drawn(&plain));
        }
        const QImage shown =
            s.grab(s.textRect()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown, expected);

        s.setText(QStringLiteral("[admin]Login"));
        s.setOffset(10);
        s.repaint();
        QCOMPARE(s.textPictures(), first + 1);
        QFont bigger = s.label()->font();
        bigger.setPointSize(bigger.pointSize() + 4);
        s.label()->setFont(bigger);
        s.repaint();
        QCOMPARE(s.textPictures(), first + 2);
    }

    void pathsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("back");
        QTest::newRow("two with an empty part") << "/a;;/b;" << 2 << "/a;/b;";
        QTest::newRow("no trailing separator") << "/a" << 1 << "/a;";
        QTest::newRow("empty") << "" << 0 << "";
    }

    // A label of a name from outside draws it on one line, its marks and invisible characters in
    // the log's form, and as written where Qt would read markup; what it draws is what it holds.
    void nameLabelDrawsOutsideTextInTheLogForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("plain") << QStringLiteral("Gate Camera") << QStringLiteral("Gate Camera");
        QTest::newRow("mark and separator")
            << QStringLiteral("FR\u202Eexe.txt\u2028LS") << QStringLiteral("FR&#x202E;exe.txt&#x2028;LS");
        QTest::newRow("looks like markup")
            << QStringLiteral("<b></b>FR\u202Eexe.txt") << QStringLiteral("<b></b>FR&#x202E;exe.txt");
        QTest::newRow("escape sequence and byte-order mark")
            << QStringLiteral("\x1b[31m\uFEFFSite") << QStringLiteral("&#x1B;[31m&#xFEFF;Site");
    }
    void nameLabelDrawsOutsideTextInTheLogForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        for (CNameLabel* label : {new CNameLabel(text), new CNameLabel})
        {
            const std::unique_ptr<CNameLabel> owned(label);
            if (label->text().isEmpty())
                label->setText(text);
            label->resize(label->sizeHint());
            QCOMPARE(label->text(), drawn);
            QCOMPARE(DrawnText::Of(label), drawn);
        }
    }
    // A label of names in a title bar too narrow for its text draws it cut with an ellipsis and
    // shows it whole in its tool tip, rather than clipping it without a sign; with room, whole.
    void narrowNameLabelEndsInAnEllipsisAndShowsTheWholeInItsToolTip()
    {
        const QString name = QStringLiteral("Wall decoder of the control room\u202E, left of the door");
        const QString shown = QStringLiteral("Wall decoder of the control room&#x202E;, left of the door");
        CNameLabel label;
        label.setElided(true);
        label.setText(name);
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(DrawnText::Of(&label), shown);
        QVERIFY(label.toolTip().isEmpty());
        label.resize(label.sizeHint().width() / 2, label.sizeHint().height());
        QVERIFY(label.isElidedNow());
        const QString drawn = DrawnText::Of(&label);
        QVERIFY2(drawn.endsWith(QChar(0x2026)) && shown.startsWith(drawn.chopped(1)), qPrintable(drawn));
        QCOMPARE(label.toolTip(), shown);
        QCOMPARE(label.text(), shown);
        label.resize(label.sizeHint());
        QVERIFY(label.toolTip().isEmpty());
    }

    // What a label draws is not always what it holds: one that reads its text as markup draws the
    // mark its escape stands for. A look at what is drawn sees it.
    void labelReadingMarkupDrawsTheMarkItsEscapeStandsFor()
    {
        QLabel label(QStringLiteral("<b></b>FR&#x202E;exe.txt"));
        label.resize(label.sizeHint());
        QVERIFY(!label.text().contains(QChar(0x202E)));
        QVERIFY2(DrawnText::Of(&label).contains(QChar(0x202E)), qPrintable(DrawnText::Of(&label)));
    }

    void pathsRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(QString, back);
        ScriptedEditor e;
        e.setPaths(text);
        QCOMPARE(e.table()->rowCount(), rows);
        QCOMPARE(e.paths(), back);
    }

    void addAndRemove()
    {
        ScriptedEditor e;
        e.setPaths("/a;/b;");
        e.answer = "/new";
        e.click("m_btnPlus"); // nothing selected: first
        QCOMPARE(e.paths(), QString("/new;/a;/b;"));
        e.table()->selectRow(2);
        e.answer = "/before-b";
        e.click("m_btnPlus");
        QCOMPARE(e.paths(), QString("/new;/a;/before-b;/b;"));
        e.answer.clear(); // the chooser was cancelled
        e.click("m_btnPlus");
        QCOMPARE(e.paths(), QString("/new;/a;/before-b;/b;"));

        e.table()->clearSelection();
        e.click("m_btnDiv");
        QCOMPARE(e.paths(), QString("/new;/a;/before-b;/b;"));
        e.table()->selectRow(1);
        e.click("m_btnDiv");
        QCOMPARE(e.paths(), QString("/new;/before-b;/b;"));
    }

    void buttonsUseTextKeysAndEndTheDialog()
    {
        ScriptedEditor e;
        QCOMPARE(e.findChild<QToolButton*>("m_btnOK")->text(), QString("Sys.OK"));
        QCOMPARE(e.findChild<QToolButton*>("m_btnCancle")->text(), QString("Sys.Cancel"));
        e.show();
        e.click("m_btnOK");
        QCOMPARE(e.result(), int(QDialog::Accepted));
        e.show();
        e.click("m_btnCancle");
        QCOMPARE(e.result(), int(QDialog::Rejected));
    }

    // A number typed outside the range waits, as typed and without a word, while the operator
    // switches to another window, opens a pop-up or goes on to another field; Return then refuses
    // it and the box shows its value again. A number in range is taken on leaving, as ever.
    void rangeBoxRefusesOnlyWhenTheNumberIsUsed_data()
    {
        QTest::addColumn<QString>("away");
        QTest::addColumn<QString>("typed");
        QTest::newRow("another window") << "window"
                                        << "99999";
        QTest::newRow("a pop-up") << "pop-up"
                                  << "-7";
        QTest::newRow("another field") << "field"
                                       << "4";
        QTest::newRow("another field, empty") << "field"
                                              << "";
        QTest::newRow("in range, another window") << "window"
                                                  << "42";
    }

    void rangeBoxRefusesOnlyWhenTheNumberIsUsed()
    {
        QFETCH(QString, away);
        QFETCH(QString, typed);
        QWidget window;
        auto* box = new RangeSpinBox(&window);
        box->setRange(5, 60);
        box->setValue(15);
        auto* other = new QLineEdit(&window);
        auto* row = new QHBoxLayout(&window);
        row->addWidget(box);
        row->addWidget(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy refused(box, &RangeSpinBox::sig_outOfRange);
        box->setFocus();
        QVERIFY(box->hasFocus());
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, typed);

        QWidget elsewhere;
        QMenu menu(&window);
        if (away == QLatin1String("window"))
        {
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        }
        else if (away == QLatin1String("pop-up"))
        {
            menu.addAction(QStringLiteral("Copy"));
            menu.popup(window.mapToGlobal(QPoint(0, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            QCOMPARE(QApplication::activePopupWidget(), &menu); // the box was told it lost the keys
        }
        else
        {
            QTest::keyClick(box, Qt::Key_Tab);
            QVERIFY(other->hasFocus());
        }
        QCOMPARE(refused.count(), 0);
        const bool inRange = typed.toInt() >= 5 && typed.toInt() <= 60 && !typed.isEmpty();
        if (inRange)
        {
            QCOMPARE(box->value(), typed.toInt());
            return;
        }
        QCOMPARE(box->text(), typed);
        QVERIFY(box->TextOutOfRange());
        QCOMPARE(box->value(), 15);

        // Back in the field, the number is used.
        menu.close();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QCOMPARE(box->text(), typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(box->text(), QStringLiteral("15"));
        QCOMPARE(box->value(), 15);
        QVERIFY(!box->TextOutOfRange());
    }

    void planChannelTable_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("windowCount");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("selected window")
            << false << 4 << QList<QStringList>{{"Gate", "1", "30", "0"}, {"10.0.0.9", "3", "15", "1"}};
        QTest::newRow("all windows") << true << 4
                                     << QList<QStringList>{{"1", "Gate", "1", "30", "0"},
                                                           {"1", "10.0.0.9", "3", "15", "1"},
                                                           {"3", "Gate", "2", "20", "0"}};
        QTest::newRow("all windows below the count")
            << true << 1
            << QList<QStringList>{{"1", "Gate", "1", "30", "0"}, {"1", "10.0.0.9", "3", "15", "1"}};
    }

    void planChannelTable()
    {
        QFETCH(bool, all);
        QFETCH(int, windowCount);
        QFETCH(QList<QStringList>, rows);
        XMLTask task(1, "day", 4);
        task.CreateWindows(4);
        task.GetWindow(0)->AddChannel(7, 1, 0, 30, -1);
        task.GetWindow(0)->AddChannel(99, 5, 0, 10, -1); // device since deleted: no row
        task.GetWindow(0)->AddChannel(8, 3, 1, 15, -1);
        task.GetWindow(2)->AddChannel(7, 2, 0, 20, -1);

        CMytableWidget table(0, 5);
        table.setDeviceNameLookup(
            [](qint32 id, QString& name)
            {
                if (id == 7)
                    name = "Gate";
                else if (id == 8)
                    name = "10.0.0.9"; // a device without a name shows its address
                return id == 7 || id == 8;
            });
        table.setAllWindows(all);
        table.setSelectedWindow(0);
        table.setRowCount(3); // left over from an earlier task
        table.loadTask(&task, windowCount);
        QList<QStringList> got;
        for (int r = 0; r < table.rowCount(); ++r)
        {
            QStringList cells;
            for (int c = 0; c < (all ? 5 : 4); ++c)
                cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
            got << cells;
        }
        QCOMPARE(got, rows);

        QSignalSpy right(&table, &CMytableWidget::sig_rbtnPressed);
        table.resize(300, 200);
        table.show();
        press(table.viewport(), QPoint(5, 5), Qt::RightButton);
        press(table.viewport(), QPoint(5, 5));
        QCOMPARE(right.count(), 1);
    }
};

QTEST_MAIN(tst_SmallWidgets)
#include "tst_SmallWidgets.moc"
