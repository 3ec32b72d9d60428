// The plugin host tells the operator, through the main window's question box, that its plugin
// list held an entry it refused: once per load, and only when it read both sections.
#include "device/bus/CSdkManager.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Accepted because it carries "decode", the attribute the refused entry lacks.
const QByteArray kGoodEntry =
    "<NetSDKName path=\"A/A.dll\" fac=\"1\" Dirpath=\"A\" Info=\"A\" decode=\"0\"/>";
// Without "decode": refused.
const QByteArray kRefusedEntry = "<NetSDKName path=\"B/B.dll\" fac=\"2\" Dirpath=\"B\" Info=\"B\"/>";
// Lists no player, yet has to be there: without this section the load counts as unread and reports
// nothing.
const QByteArray kPlaySection = "<PlaySDK><Total Number=\"0\"/></PlaySDK>";
} // namespace

// Each row writes an SDKInfo.xml to a temporary folder, loads it twice through one host, and
// counts the questions caught by the ask hook.
class tst_PluginListError : public QObject
{
    Q_OBJECT

private slots:
    void refusedEntryIsToldOncePerLoad_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("boxesPerLoad");
        QTest::newRow("every entry accepted")
            << "<NetSDK><Total Number=\"1\">" + kGoodEntry + "</Total></NetSDK>" + kPlaySection << 0;
        QTest::newRow("one entry refused") << "<NetSDK><Total Number=\"2\">" + kGoodEntry + kRefusedEntry +
                                                  "</Total></NetSDK>" + kPlaySection
                                           << 1;
        // Two refusals still give one box: the count is per load, not per entry.
        QTest::newRow("two entries refused") << "<NetSDK><Total Number=\"2\">" + kRefusedEntry +
                                                    kRefusedEntry + "</Total></NetSDK>" + kPlaySection
                                             << 1;
        // Total says 1, so reading stops after the good entry and the refused second one is never
        // judged.
        QTest::newRow("refused entry beyond the number read")
            << "<NetSDK><Total Number=\"1\">" + kGoodEntry + kRefusedEntry + "</Total></NetSDK>" +
                   kPlaySection
            << 0;
        QTest::newRow("no play section: nothing read")
            << "<NetSDK><Total Number=\"1\">" + kRefusedEntry + "</Total></NetSDK>" << 0;
        // Wrapped because QTest stores a bare literal as a QString, which would not match the
        // QByteArray column.
        QTest::newRow("not a list") << QByteArray("<NetSDK>") << 0;
    }
    void refusedEntryIsToldOncePerLoad()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, boxesPerLoad);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("SDKInfo.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(list) == list.size());
        // Closing flushes the buffered bytes, so the host finds the whole list on disk.
        file.close();
        QStringList asked;
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                // Text, title and a hidden cancel button go into one string, so a single
                // comparison covers all three.
                asked << q.textKey + QLatin1Char('|') + q.titleKey +
                             (q.hideCancel ? QStringLiteral("|ok") : QString());
                return 1;
            });
        CSdkManager host;
        host.SetTypeRegistrar({});
        host.SetListErrorReporter(&CMainWidget::ShowPluginListError);
        host.LoadAllSdkFrom(dir.path());
        QCOMPARE(asked.size(), boxesPerLoad);
        // The list keeps growing across loads: a row with 1 box must reach 2 here, so a host that
        // told only the first time would fail.
        host.LoadAllSdkFrom(dir.path());
        QCOMPARE(asked.size(), 2 * boxesPerLoad);
        for (const QString& box : asked)
        {
            QCOMPARE(box, QStringLiteral("System.An error is accured on loading SDK!|System.Prompt|ok"));
        }
        UiSeams::SetAskHook({});
    }
};

QTEST_MAIN(tst_PluginListError)
#include "tst_PluginListError.moc"
