// A device list that cannot be read, end to end under a real X display: the administrator logs in
// with a data.xml cut short; the file is kept aside, the device tree is empty, and once the main
// window shows the operator is told, once, which file was kept aside under which name.
#include "E2eClient.h"

#include "data/CDataCenter.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidgetItem>

namespace
{
const char* const kCutShort = VISTREL_TEST_FIXTURES "/mainwindow/data-cut-short.xml";
const int kDemoDevices[] = {10, 11, 12, 13, 14, 15, 16, 17};

QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class tst_KeptAsideEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void unreadableDeviceListIsToldOnceAndTheTreeIsEmpty()
    {
        QList<UiSeams::Question> asked;
        UiSeams::SetAskHook(
            [&asked](const UiSeams::Question& question)
            {
                asked << question;
                return 1;
            });
        E2eClient client;
        E2eClient::Options options;
        options.dataXml = QString::fromUtf8(kCutShort);
        options.loginAllDevices = false;
        QVERIFY2(client.Start(options), qPrintable(client.Error()));

        QVERIFY(E2eClient::WaitFor([&asked] { return !asked.isEmpty(); }));
        const QStringList keptAs = QDir(client.UserDir()).entryList({QStringLiteral("data.xml.broken-*")});
        QCOMPARE(keptAs.size(), 1);
        // The file kept aside is the one the operator had, untouched.
        QCOMPARE(Content(client.UserDir() + QLatin1Char('/') + keptAs.first()),
                 Content(QString::fromUtf8(kCutShort)));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().textKey, QStringLiteral("Tip.The device list file was kept aside!"));
        // As the operator reads it: the box may break the long name after its hyphens.
        QCOMPARE(QString(asked.first().text).remove(QChar(0x200B)),
                 QStringLiteral("The device list file admin/data.xml could not be read. It was "
                                "kept aside as %1; the devices it held are not shown.")
                     .arg(keptAs.first()));

        // The tree is empty, as the store is.
        QVERIFY(CDataCenter::GetInstance()->DeviceIds().isEmpty());
        for (const int id : kDemoDevices)
            QVERIFY2(!client.Tree()->DeviceItem(id), qPrintable(QString::number(id)));
        const QTreeWidgetItem* top = client.Tree()->TopItem();
        QVERIFY(!top || top->childCount() == 0);
        client.Main()->grab().save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/kept-aside-device-list.png"));

        // Told once: showing the window again tells nothing more.
        client.Main()->hide();
        client.Main()->show();
        QVERIFY(QTest::qWaitForWindowExposed(client.Main()));
        QCoreApplication::processEvents();
        QCOMPARE(asked.size(), 1);
        client.Stop();
    }
};

QTEST_MAIN(tst_KeptAsideEndToEnd)
#include "tst_KeptAsideEndToEnd.moc"
