// The network settings dialog: what it shows of a found device (byte offsets of the search
// record), what it hands back after OK in network mode (only well-formed addresses and ports)
// and in group mode (one login and a group from the subtree list), and what Cancel leaves.
#include "DevManageTestEnv.h"

#include "ui/devmanage/CChangeDeviceNetWidget.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstring>

using namespace DevManageTest;

namespace
{
// A found device built byte by byte at the offsets the plugins fill.
Search_Dev_Info FoundDevice(int fac)
{
    // Value-initialised, so a byte that no line below writes stays zero.
    Search_Dev_Info rec{};
    // The byte pointer makes each offset count from the start of the record, so the tests check
    // where the dialog reads from, independently of the member names.
    auto* bytes = reinterpret_cast<quint8*>(&rec);
    std::strcpy(reinterpret_cast<char*>(bytes + 64), "192.168.1.90");
    std::strcpy(reinterpret_cast<char*>(bytes + 96), "admin");
    std::strcpy(reinterpret_cast<char*>(bytes + 160), "found-pw");
    // The port fills the four bytes 224 to 227, and the MAC text starts right behind it at 228. A
    // wider integer type here would run into the bytes of the MAC text.
    const qint32 port = 8000;
    std::memcpy(bytes + 224, &port, sizeof port);
    std::strcpy(reinterpret_cast<char*>(bytes + 228), "00:1A:2B:3C:4D:90");
    std::memcpy(bytes + 272, &fac, sizeof fac);
    // Mask and gateway are four raw bytes each, first part of the address first, not text. They
    // lie back to back: 344 to 347, then 348 to 351.
    const quint8 mask[4] = {255, 255, 255, 0};
    const quint8 gateway[4] = {192, 168, 1, 254};
    std::memcpy(bytes + 344, mask, 4);
    std::memcpy(bytes + 348, gateway, 4);
    return rec;
}
} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// gets a freshly loaded store and an empty question list. No main window is built here, which is
// why cleanup() releases the data store itself.
class tst_CChangeDeviceNetWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_asked;
    // The ask hook holds a reference to this member, so a value assigned during a test takes
    // effect at the next question.
    int m_answer = 1;

private slots:
    void init()
    {
        QVERIFY(LoadStore(m_dir));
        m_asked.clear();
        RecordQuestions(m_asked, m_answer);
    }
    void cleanup()
    {
        // The hook refers to m_asked and m_answer of this object, so it is taken out after each
        // test rather than left to outlive them.
        UiSeams::ResetHooks();
        CDataCenter::ReleaseInstance();
    }

    void showsAFoundDeviceFromItsRecordBytes()
    {
        CChangeDeviceNetWidget dialog;
        QCOMPARE(dialog.title(), QStringLiteral("Dev.change Net information of device"));
        QVERIFY(!dialog.m_edUserName->isEnabled());
        // isHidden() is asked instead of isVisible(), because the dialog is never shown here and
        // isVisible() would be false for every child.
        QVERIFY(dialog.comboBox_group->isHidden());
        dialog.SetSearchInfo(FoundDevice(3));
        QCOMPARE(dialog.m_edIp->text(), QStringLiteral("192.168.1.90"));
        QCOMPARE(dialog.m_edTCP->text(), QStringLiteral("8000"));
        QCOMPARE(dialog.m_edSubMask->text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(dialog.m_edGateWay->text(), QStringLiteral("192.168.1.254"));
        QCOMPARE(dialog.m_edUserName->text(), QStringLiteral("admin"));
        QCOMPARE(dialog.m_edPassWord->text(), QStringLiteral("found-pw"));
        QCOMPARE(dialog.m_lbMACinfo->text(), QStringLiteral("00:1A:2B:3C:4D:90"));
        QCOMPARE(dialog.m_lbFACinfo->text(), QStringLiteral("Kind3"));
        // Filling the form also fills m_netCfg, before any OK. The refusal and cancel tests rely
        // on this when they look for the old address.
        QCOMPARE(QString::fromLatin1(dialog.m_netCfg.ip), QStringLiteral("192.168.1.90"));
        QCOMPARE(dialog.m_netCfg.port, 8000);
        // A family without a plugin kind keeps the form text; texts are shown as plain text.
        CChangeDeviceNetWidget other;
        // Kind 8 is absent from the default list of RegisterKinds(), which goes from 7 to 9, so
        // there is no "Kind8" text to show.
        Search_Dev_Info odd = FoundDevice(8);
        // A label left on automatic text format would take this for markup and show a bold x
        // instead of the characters received.
        std::strcpy(odd.mac, "<b>x</b>");
        other.SetSearchInfo(odd);
        QCOMPARE(other.m_lbFACinfo->text(), QStringLiteral("FACinfo"));
        QCOMPARE(other.m_lbMACinfo->textFormat(), Qt::PlainText);
    }

    // An empty message marks a row that OK must accept. portValue is read only for those rows, so
    // the 0 in the refused ones is just a filler.
    void okHandsBackOnlyWellFormedNetworkValues_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("portValue");
        QTest::newRow("as typed") << "10.0.0.91"
                                  << "255.255.0.0"
                                  << "9000"
                                  << "" << 9000;
        // The text must be read as decimal. A conversion that takes the base from the prefix would
        // treat the leading zero as octal and fail on the digit 8.
        QTest::newRow("leading zero") << "10.0.0.91"
                                      << "255.255.0.0"
                                      << "08000"
                                      << "" << 8000;
        QTest::newRow("port no number") << "10.0.0.91"
                                        << "255.255.0.0"
                                        << "abc"
                                        << "Tip.The port must be between 1 and 65535!" << 0;
        // 0 and, below, 65536 are the nearest values outside the range 1 to 65535, so they catch a
        // limit that is off by one.
        QTest::newRow("port 0") << "10.0.0.91"
                                << "255.255.0.0"
                                << "0"
                                << "Tip.The port must be between 1 and 65535!" << 0;
        QTest::newRow("port too big") << "10.0.0.91"
                                      << "255.255.0.0"
                                      << "65536"
                                      << "Tip.The port must be between 1 and 65535!" << 0;
        // Some address parsers accept short forms such as this one and fill in the missing part,
        // but the dialog has to insist on four.
        QTest::newRow("three parts") << "10.0.0"
                                     << "255.255.0.0"
                                     << "80"
                                     << "Tip.The IP address, mask or gateway is wrong!" << 0;
        QTest::newRow("part over 255") << "10.0.0.256"
                                       << "255.255.0.0"
                                       << "80"
                                       << "Tip.The IP address, mask or gateway is wrong!" << 0;
        QTest::newRow("empty mask") << "10.0.0.91"
                                    << ""
                                    << "80"
                                    << "Tip.The IP address, mask or gateway is wrong!" << 0;
    }
    void okHandsBackOnlyWellFormedNetworkValues()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(int, portValue);
        CChangeDeviceNetWidget dialog;
        // The fill gives m_netCfg a known address that differs from every typed one, so a refused
        // OK that still wrote to the record would show.
        dialog.SetSearchInfo(FoundDevice(3));
        dialog.m_edIp->setText(ip);
        dialog.m_edSubMask->setText(mask);
        dialog.m_edTCP->setText(port);
        dialog.m_edPassWord->setText(QStringLiteral("typed"));
        dialog.slot_onbtnOk();
        if (!message.isEmpty())
        {
            QCOMPARE(m_asked, QStringList({message}));
            // 0 is both QDialog::Rejected and the result a new dialog starts with, so this shows
            // that the refused OK did not accept the dialog.
            QCOMPARE(dialog.result(), 0);
            QCOMPARE(QString::fromLatin1(dialog.m_netCfg.ip), QStringLiteral("192.168.1.90"));
            return;
        }
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromLatin1(dialog.m_netCfg.ip), ip);
        QCOMPARE(QString::fromLatin1(dialog.m_netCfg.mask), mask);
        QCOMPARE(QString::fromLatin1(dialog.m_netCfg.gateway), QStringLiteral("192.168.1.254"));
        QCOMPARE(dialog.m_netCfg.port, portValue);
        QCOMPARE(QString::fromUtf8(dialog.m_password), QStringLiteral("typed"));
        QCOMPARE(dialog.m_groupId, 0);
        // Nothing else of the network record is written.
        RZ_NET_CONFIGURE expected{};
        // The three text arrays are copied whole, so bytes behind their terminators cannot cause a
        // difference. With the port set as well, memcmp then demands zero in the rest of the
        // record.
        std::memcpy(expected.ip, dialog.m_netCfg.ip, sizeof expected.ip);
        std::memcpy(expected.mask, dialog.m_netCfg.mask, sizeof expected.mask);
        std::memcpy(expected.gateway, dialog.m_netCfg.gateway, sizeof expected.gateway);
        expected.port = portValue;
        QCOMPARE(std::memcmp(&expected, &dialog.m_netCfg, sizeof expected), 0);
    }

    void groupModeAsksForOneLoginAndAGroup()
    {
        DEVICE_INFO dev;
        CopyTextField(dev.Adress, QStringLiteral("10.0.0.91"));
        CopyTextField(dev.UserName, QStringLiteral("admin"));
        dev.Port = 80;
        dev.DevFac = 4;
        CChangeDeviceNetWidget dialog;
        dialog.SetDevInfo(dev);
        dialog.SetGroupMode(0);
        QCOMPARE(dialog.title(), QStringLiteral("Dev.add new device"));
        QCOMPARE(dialog.groupBox_2->title(), QStringLiteral("Dev.Device Group"));
        QVERIFY(dialog.m_edUserName->isEnabled());
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 dialog.m_edIp, dialog.m_edTCP, dialog.m_edSubMask, dialog.m_edGateWay, dialog.groupBox_3})
        {
            QVERIFY(hidden->isHidden());
        }
        QStringList groups;
        for (int i = 0; i < dialog.comboBox_group->count(); ++i)
        {
            groups << dialog.comboBox_group->itemText(i);
        }
        QCOMPARE(groups,
                 QStringList({"Root", "Area A", "Sub A1", "Deep A", "Deep video", "Entrances", "Area B"}));
        // Row 2 is "Sub A1", whose group id is 4. Row and id differ, so the m_groupId check below
        // fails if the dialog hands back the row number.
        dialog.comboBox_group->setCurrentIndex(2);
        dialog.m_edUserName->setText(QStringLiteral("operator"));
        dialog.m_edPassWord->setText(QString(64, QLatin1Char('p'))); // past the field: refused
        dialog.slot_onbtnOk();
        QCOMPARE(m_asked, QStringList({"Tip.The user name or password is too long!"}));
        // The same dialog is used again: after a refusal it must stay usable, and a corrected
        // password must get through.
        dialog.m_edPassWord->setText(QStringLiteral("secret"));
        dialog.slot_onbtnOk();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_groupId, 4);
        QCOMPARE(QString::fromUtf8(dialog.m_userName), QStringLiteral("operator"));
        QCOMPARE(QString::fromUtf8(dialog.m_password), QStringLiteral("secret"));
    }

    void cancelKeepsWhatTheFillPutThere()
    {
        CChangeDeviceNetWidget dialog;
        dialog.SetSearchInfo(FoundDevice(3));
        dialog.m_edIp->setText(QStringLiteral("10.9.9.9"));
        dialog.slot_onbtnCancel();
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(QString::fromLatin1(dialog.m_netCfg.ip), QStringLiteral("192.168.1.90"));
        QCOMPARE(dialog.m_netCfg.port, 8000);
    }

    void localSubnetAddresses()
    {
        QVERIFY(!IsLocalSubnetAddress(QNetworkInterface::allInterfaces(), QStringLiteral("not an address")));
        QVERIFY(IsLocalSubnetAddress(QNetworkInterface::allInterfaces(), QStringLiteral("127.0.0.9")));
        quint32 value = 0;
        QVERIFY(ParseDottedIpv4(QStringLiteral("10.1.2.3"), &value));
        // The first part lands in the highest byte: 10, 1, 2, 3 become 0A, 01, 02, 03.
        QCOMPARE(value, 0x0A010203u);
        // The parser does not trim, so one trailing space is enough for a refusal. The output
        // pointer may be left out when only the check is wanted.
        QVERIFY(!ParseDottedIpv4(QStringLiteral("10.1.2.3 ")));
        QVERIFY(!ParseDottedIpv4(QStringLiteral("1")));
    }
};

QTEST_MAIN(tst_CChangeDeviceNetWidget)
#include "tst_CChangeDeviceNetWidget.moc"
