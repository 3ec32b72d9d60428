// The live handle's way to the operator: warnings of one kind that arrive while a box of that kind
// is open (one failing disk stops the recordings of several panes at once) wait and follow one box
// at a time, so that each file is named once and none is lost.
#include "tests/ui/mainwindow/MainWindowTestUtil.h"

#include "ui/liveview/CLiveHandleBridge.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QScopeGuard>
#include <QTest>

class LiveHandleBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void warningsOfAKindArrivingWhileItsBoxIsOpenFollowIt();
};

void LiveHandleBridgeTest::warningsOfAKindArrivingWhileItsBoxIsOpenFollowIt()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CMainWidget main(nullptr, QuietOptions());
    CLiveHandleBridge* bridge = CLiveHandleBridge::Instance();
    bridge->Attach(&main);
    const auto detach = qScopeGuard(
        [bridge]
        {
            bridge->Attach(nullptr);
            UiSeams::ResetHooks();
        });

    const QString writeFailed = QStringLiteral("Tip.Record write failed");
    const QString nextFailed = QStringLiteral("Tip.Record next file failed");
    const auto stopped = [](const char* file)
    {
        return QStringLiteral("Recording stopped: the file /rec/%1 could not be written.")
            .arg(QLatin1String(file));
    };
    QList<QPair<QString, QString>> boxes; // text key, text
    UiSeams::SetAskHook(
        [&](const UiSeams::Question& question)
        {
            boxes.append({question.textKey, question.text});
            if (boxes.size() == 1)
            {
                // A real box runs the event loop while it is open: what the message thread hands
                // over meanwhile is handled under it.
                bridge->WarnOperatorText(writeFailed, stopped("gate_2.h264"));
                bridge->WarnOperatorText(writeFailed, stopped("gate_1.h264")); // the open box's own
                bridge->WarnOperatorText(nextFailed, QStringLiteral("No new file in /rec."));
                bridge->WarnOperatorText(writeFailed, stopped("gate_3.h264"));
                bridge->WarnOperatorText(writeFailed, stopped("gate_2.h264"));
                QCoreApplication::processEvents();
            }
            return 1;
        });
    bridge->WarnOperatorText(writeFailed, stopped("gate_1.h264"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 4, 5000);
    QCoreApplication::processEvents();
    QCOMPARE(boxes.size(), 4);
    QCOMPARE(boxes[0], qMakePair(writeFailed, stopped("gate_1.h264")));
    // A box of another kind is not held back.
    QCOMPARE(boxes[1], qMakePair(nextFailed, QStringLiteral("No new file in /rec.")));
    QCOMPARE(boxes[2], qMakePair(writeFailed, stopped("gate_2.h264")));
    QCOMPARE(boxes[3], qMakePair(writeFailed, stopped("gate_3.h264")));

    // With no box open, a warning gets a box of its own at once, also one shown before.
    bridge->WarnOperatorText(writeFailed, stopped("gate_1.h264"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 5, 5000);
    QCOMPARE(boxes[4].second, stopped("gate_1.h264"));
}

QTEST_MAIN(LiveHandleBridgeTest)
#include "tst_LiveHandleBridge.moc"
