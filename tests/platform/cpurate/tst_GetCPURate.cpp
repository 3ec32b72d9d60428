// The CPU-load label reads /proc/stat only while it can be seen, and never again once stopped.
#include "GetCPURate.h"

#include <QTest>
#include <QWidget>

class tst_GetCPURate : public QObject
{
    Q_OBJECT

private slots:
    void samplesOnlyWhileShown()
    {
        QWidget window;
        window.resize(400, 100);
        auto* rate = new GetCPURate(&window);
        QVERIFY(!rate->IsSampling()); // built, not yet shown
        window.show();
        QVERIFY(rate->IsSampling());
        rate->hide();
        QVERIFY(!rate->IsSampling());
        rate->show();
        QVERIFY(rate->IsSampling());
        window.hide(); // the window goes, and the label with it
        QVERIFY(!rate->IsSampling());
        window.show();
        QVERIFY(rate->IsSampling());
    }

    void stoppedStaysStoppedWhenShownAgain()
    {
        QWidget window;
        auto* rate = new GetCPURate(&window);
        window.show();
        rate->StopGetInfo();
        QVERIFY(!rate->IsSampling());
        window.hide();
        window.show();
        QVERIFY(!rate->IsSampling());
    }
};

QTEST_MAIN(tst_GetCPURate)
#include "tst_GetCPURate.moc"
