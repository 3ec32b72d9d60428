// The playback window's side panel on a 1366 x 768 screen, in one process under a real X display
// without a window manager, every page registered. The window lies over the main window at its own
// size and maximised; with each page of the side panel open (device records, local records, the
// download list) every control of the panel, the titles of all its pages included, lies whole
// inside the window in sight without scrolling, and reads its text whole.
#include "AllPagesOptions.h"
#include "ControlsInSight.h"
#include "E2eClient.h"

#include "ui/mainwindow/UiSeams.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CToolBoxItem.h"

#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace
{
void Settle()
{
    for (int i = 0; i < 5; ++i)
    {
        QCoreApplication::processEvents();
    }
}

// The text of a button, a title of the tool box or a label that is wider than its room.
QString CutText(const QWidget* w)
{
    int needs = 0;
    if (const auto* item = qobject_cast<const CToolBoxItem*>(w))
    {
        needs = item->textStart() + item->fontMetrics().horizontalAdvance(item->title());
    }
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
    {
        if (!button->text().isEmpty())
        {
            needs = button->minimumSizeHint().width();
        }
    }
    else if (const auto* label = qobject_cast<const QLabel*>(w))
    {
        if (!label->wordWrap() && !label->text().isEmpty())
        {
            needs = label->minimumSizeHint().width();
        }
    }
    return needs > w->width()
               ? QStringLiteral("%1 needs %2, has %3").arg(ControlName(w)).arg(needs).arg(w->width())
               : QString();
}
} // namespace

class tst_PlaybackSidePanelEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;

    QRect Screen() const { return m_client.Main()->screen()->availableGeometry(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_client.Start(AllPagesOptions()), qPrintable(m_client.Error()));
        QCOMPARE(Screen().size(), QSize(1366, 768));
    }

    void cleanupTestCase()
    {
        UiSeams::ResetHooks();
        m_client.Stop();
    }

    void everyControlIsInSight_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<int>("page");
        for (bool maximised : {false, true})
        {
            const char* size = maximised ? "maximised" : "own size";
            QTest::addRow("%s, device records", size) << maximised << 0;
            QTest::addRow("%s, local records", size) << maximised << 1;
            QTest::addRow("%s, download list", size) << maximised << 2;
        }
    }
    void everyControlIsInSight()
    {
        QFETCH(bool, maximised);
        QFETCH(int, page);
        CMainWidget* main = m_client.Main();
        if (main->maxBtn->isChecked() != maximised)
        {
            main->maxBtn->click();
        }
        main->tabpage_PlayBack->click();
        QWidget* playback = main->Page(CMainWidget::PagePlayback);
        QVERIFY(playback);
        QVERIFY(QTest::qWaitForWindowExposed(playback));
        auto* box = playback->findChild<CMyToolBox*>();
        QWidget* side = playback->findChild<QWidget*>(QStringLiteral("left"));
        QVERIFY(box && side);
        QCOMPARE(box->count(), 3);
        box->setCurrentItem(page);
        Settle();
        if (QScreen* screen = QGuiApplication::primaryScreen())
        {
            screen->grabWindow(0).save(
                QStringLiteral(VISTREL_SCREENSHOT_DIR "/playback-side-panel-%1-%2.png")
                    .arg(maximised ? QStringLiteral("maximised") : QStringLiteral("own-size"))
                    .arg(page));
        }
        QVERIFY2(Screen().contains(playback->frameGeometry()),
                 qPrintable(RectText(playback->frameGeometry())));
        QCOMPARE(playback->geometry(), main->geometry());

        QStringList cut;
        const int controls = CheckControlsInSight(side, playback, cut);
        for (int i = 0; i < box->count(); ++i)
        {
            QVERIFY2(box->itemAt(i)->isVisible(), qPrintable(box->itemAt(i)->title()));
        }
        for (QWidget* w : side->findChildren<QWidget*>())
        {
            const QString text = w->isVisible() ? CutText(w) : QString();
            if (!text.isEmpty())
            {
                cut << text;
            }
        }

        auto* leave = playback->findChild<QToolButton*>(QStringLiteral("tabpage_Monitor"));
        QVERIFY(leave);
        leave->click();
        QTRY_VERIFY_WITH_TIMEOUT(!playback->isVisible(), E2eClient::kBoundMs);
        if (maximised)
        {
            main->maxBtn->click();
        }
        QVERIFY(controls >= box->count());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_PlaybackSidePanelEndToEnd)
#include "tst_PlaybackSidePanelEndToEnd.moc"
