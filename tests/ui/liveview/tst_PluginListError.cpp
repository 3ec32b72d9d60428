// A plugin-list entry the plugin host refuses is told to the operator once, with the box of the
// plugin host, not only logged.
#include "device/CSdkInfoReader.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/mainwindow/UiSeams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Writes small plug-in lists to a temporary folder, reads them through CSdkInfoReader and checks
// what LiveViewPages::ReportPluginListError then returns and asks. PluginList only points the
// reader at that folder, while an ask hook answers for the operator and records the questions. The
// order of the report calls matters: the accepted list comes first and must not use up the one
// box, the refused list then raises it, and the repeated call must stay silent.
class PluginList : public CSdkInfoReader
{
public:
    explicit PluginList(const QString& folder) : m_folder(folder) {}

protected:
    QString SdkFolder() const override { return m_folder; }

private:
    QString m_folder;
};

// The count stays 2 whatever entries are passed, so the first list holds one entry under a count
// of 2 and must still raise no box. The file closes with f, before the list is read.
bool WriteList(const QString& path, const QByteArray& netEntries)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write("<NetSDK><Total Number=\"2\">" + netEntries +
                   "</Total></NetSDK><PlaySDK><Total Number=\"0\"/></PlaySDK>") > 0;
}
} // namespace

class PluginListErrorTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedEntryIsToldOnce()
    {
        QTemporaryDir dir;
        QStringList asked;
        UiSeams::SetAskHook(
            [&](const UiSeams::Question& q)
            {
                // Joins text key, title key and the missing cancel button into one string, so a
                // single comparison covers all three.
                asked << q.textKey + QLatin1Char('|') + q.titleKey +
                             (q.hideCancel ? QStringLiteral("|ok") : QString());
                return 1;
            });
        PluginList list(dir.path());
        const QString path = dir.filePath(QStringLiteral("SDKInfo.xml"));

        QVERIFY(WriteList(path,
                          "<NetSDKName path=\"A/A.dll\" fac=\"1\" Dirpath=\"A\" Info=\"A\" decode=\"0\"/>"));
        list.ReadFile(path);
        QVERIFY(!LiveViewPages::ReportPluginListError(list)); // every entry accepted: no box
        QVERIFY(asked.isEmpty());

        // The second entry has no "decode": refused.
        QVERIFY(WriteList(path,
                          "<NetSDKName path=\"A/A.dll\" fac=\"1\" Dirpath=\"A\" Info=\"A\" decode=\"0\"/>"
                          "<NetSDKName path=\"B/B.dll\" fac=\"2\" Dirpath=\"B\" Info=\"B\"/>"));
        list.ReadFile(path);
        QVERIFY(LiveViewPages::ReportPluginListError(list));
        QVERIFY(!LiveViewPages::ReportPluginListError(list)); // once per process
        QCOMPARE(asked,
                 QStringList{QStringLiteral("System.An error is accured on loading SDK!|System.Prompt|ok")});
        // The hook refers to the local list asked, so it is removed before that list goes away.
        UiSeams::SetAskHook({});
    }
};

QTEST_MAIN(PluginListErrorTest)
#include "tst_PluginListError.moc"
