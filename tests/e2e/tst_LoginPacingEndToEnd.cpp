// Logins at a site where most devices never answer, end to end: the demo's devices beside 2,000
// that nobody serves, the main window and the simulated devices in one process under a real X
// display. A demo device that goes away for a while is online again soon after it comes back, and a
// device that first answers a minute after the login is online soon after that, though 2,000
// devices wait for their login beside them.
#include "E2eClient.h"

#include "data/CDataCenter.h"
#include "sim/simdevice/SimHub.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kNeverAnswer = 2000;
constexpr int kFront = 10; // the demo's Front Recorder, 4 channels
const char* const kFrontAddress = "192.168.1.64";
constexpr int kLate = 30; // answers only a minute after the login, 4 channels
const char* const kLateAddress = "192.168.1.90";
constexpr int kFirstSilent = 1000;

// How long a device is away, and the bounds the scheduling keeps: a device that dropped is tried
// every few seconds, and a device waiting since the login is reached within a round of the site.
constexpr int kAwayMs = 10000;
constexpr int kBackWithinMs = 15000;
constexpr int kLateAfterMs = 60000;
constexpr int kLateWithinMs = 90000;

simdev::DeviceConfig LateDevice()
{
    simdev::DeviceConfig c;
    c.name = "Late Camera";
    c.address = kLateAddress;
    c.password = "admin";
    c.model = "NR4104";
    c.mac = "00:1A:2B:3C:4D:90";
    c.analogChannels = 4;
    c.audioChannels = 0;
    c.width = 176;
    c.height = 144;
    c.frameRate = 4;
    return c;
}

// The demo's device file with the late device and the devices that never answer added.
QByteArray SiteFile()
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = demo.readAll();
    QByteArray added =
        "    <Device ID=\"" + QByteArray::number(kLate) +
        "\" bIp=\"0\" MAC=\"\" DevName=\"Late Camera\" Adress=\"" + kLateAddress +
        "\" Port=\"8000\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"4\" DigitChannel=\"0\" "
        "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" OrgID=\"1\" />\n";
    for (int d = 0; d < kNeverAnswer; ++d)
        added +=
            "    <Device ID=\"" + QByteArray::number(kFirstSilent + d) +
            "\" bIp=\"0\" MAC=\"\" DevName=\"Silent " + QByteArray::number(d) + "\" Adress=\"10.77." +
            QByteArray::number(d / 250) + "." + QByteArray::number(d % 250 + 1) +
            "\" Port=\"8000\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"1\" DigitChannel=\"0\" "
            "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"2\" />\n";
    text.replace("</DeviceInfo>", added + "</DeviceInfo>");
    text.replace("<GlobalID ID=\"20\" />",
                 "<GlobalID ID=\"" + QByteArray::number(kFirstSilent + kNeverAnswer) + "\" />");
    return text;
}
} // namespace

class tst_LoginPacingEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;
    QTemporaryDir m_dir;
    QElapsedTimer m_sinceLogin;

private slots:
    void initTestCase()
    {
        const QByteArray site = SiteFile();
        QVERIFY(site.contains("Silent 1999"));
        const QString path = m_dir.path() + QStringLiteral("/data.xml");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(site) == site.size());
        file.close();
        E2eClient::Options options;
        options.dataXml = path;
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        m_sinceLogin.start();
        QCOMPARE(CDataCenter::GetInstance()->DeviceIds().size(), 8 + 1 + kNeverAnswer);
    }

    void cleanupTestCase()
    {
        m_client.Stop();
        simdev::SimHub::Instance().RemoveDevice(kLateAddress);
    }

    void deviceAwayForAWhileIsBackSoon()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kFront, 4), kBoundMs);
        simdev::SimHub& sim = simdev::SimHub::Instance();
        simdev::DeviceConfig front;
        QVERIFY(sim.FindDevice(kFrontAddress, &front));
        QVERIFY(sim.RemoveDevice(kFrontAddress));
        QTRY_VERIFY_WITH_TIMEOUT(!m_client.Online(kFront, 4), kBoundMs);
        // Away for a while: its logins fail meanwhile.
        QTest::qWait(kAwayMs);
        QVERIFY(!m_client.Online(kFront, 4));
        sim.AddDevice(front);
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kFront, 4), kBackWithinMs);
        qInfo("online %lld ms after it came back", back.elapsed());
    }

    void deviceThatFirstAnswersLaterIsOnlineSoon()
    {
        QVERIFY(!m_client.Online(kLate, 4));
        const qint64 wait = kLateAfterMs - m_sinceLogin.elapsed();
        if (wait > 0)
            QTest::qWait(int(wait));
        simdev::SimHub::Instance().AddDevice(LateDevice());
        QElapsedTimer answering;
        answering.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kLate, 4), kLateWithinMs);
        qInfo("online %lld ms after it first answered", answering.elapsed());
    }
};

QTEST_MAIN(tst_LoginPacingEndToEnd)
#include "tst_LoginPacingEndToEnd.moc"
