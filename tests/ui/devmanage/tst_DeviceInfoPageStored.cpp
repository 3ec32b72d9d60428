// What a save of the device editor keeps of the stored device: a text the operator did not change is
// kept as stored (longer than the characters an operator may type into its field, with blanks
// inside or around it, an empty name) while what is typed stays within the field's limit and is
// trimmed, and what a login or a DDNS server answered after the editor opened stays.
#include "DevManageTestEnv.h"

#include "core/TextField.h"
#include "tests/common/DeviceLogin.h"
#include "tests/common/StoredNumberRows.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "ui/devmanage/Utf8LimitValidator.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace DevManageTest;

namespace
{
// Sets the attribute of the first element that starts with `element` to a text without XML markup.
bool SetText(QByteArray& xml, const QByteArray& element, const QByteArray& attribute, const QString& text)
{
    const qsizetype start = xml.indexOf(element);
    if (start < 0)
    {
        return false;
    }
    const qsizetype end = xml.indexOf('>', start);
    const QRegularExpression pattern(QStringLiteral(" %1=\"[^\"]*\"").arg(QLatin1String(attribute)));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(xml.mid(start, end - start)));
    if (!match.hasMatch())
    {
        return false;
    }
    // The tag is UTF-8; the match counts characters of its decoded text.
    const QString tag = QString::fromUtf8(xml.mid(start, end - start));
    const qsizetype at = tag.left(match.capturedStart()).toUtf8().size();
    const qsizetype length = match.captured().toUtf8().size();
    xml.replace(start + at, length, ' ' + attribute + "=\"" + text.toUtf8() + '"');
    return true;
}

QByteArray Element(int id)
{
    return "<Device ID=\"" + QByteArray::number(id) + '"';
}

void OpenEditor(DeviceInfoPage& editor, int id)
{
    DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(id);
    QVERIFY(stored);
    editor.SetDeviceInfo(0, stored, false);
    stored->Release();
}
} // namespace

class tst_DeviceInfoPageStored : public QObject, protected PageFixture
{
    Q_OBJECT

private:
    QString DataXml() const { return m_dir.path() + QStringLiteral("/admin/data.xml"); }

private slots:
    void init() { QVERIFY(SetUpPage()); }
    void cleanup() { TearDownPage(); }

    // The file gives a device a text past the characters its field lets an operator type (a LAN
    // search or data.xml gives texts up to the record's bytes), or one with blanks the editor would
    // trim. Modify, change another field, Save: the field showed the whole text, and the file and
    // the record keep it as it was; the other field takes what was typed, trimmed.
    void aStoredTextPastItsFieldsLimitIsShownAndKeptWhole_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        // What the field shows, when not the text.
        QTest::addColumn<QString>("shown");
        const QString euro = QString::fromUtf8("\xE2\x82\xAC"); // three bytes
        const QString domain = QStringLiteral("north-east-entrance-camera-12.building-7.site-of-the-harbour."
                                              "surveillance.example.net");
        const QString cloudId = QStringLiteral("QC-7H2K-99AC-41F0-88D2-0C5E-1B3A-77E9-5D21-A0B4");
        QTest::newRow("name past 16 characters")
            << 5 << QByteArray("DevName") << "Front entrance camera, east 12"
            << "m_devName" << QString();
        QTest::newRow("name of 63 bytes")
            << 5 << QByteArray("DevName") << euro.repeated(21) << "m_devName" << QString();
        QTest::newRow("user name of 63 bytes")
            << 5 << QByteArray("UserName") << QString(63, QLatin1Char('u')) << "m_userName" << QString();
        QTest::newRow("password of 63 bytes")
            << 5 << QByteArray("PassWord") << QString(63, QLatin1Char('p')) << "m_passWord" << QString();
        QTest::newRow("MAC past 32 characters")
            << 5 << QByteArray("MAC") << "00:11:22:33:44:05/port-2/vlan-0012-x"
            << "m_macAdd" << QString();
        QTest::newRow("domain name past 64 characters")
            << 9 << QByteArray("Adress") << domain << "m_devIp" << QString();
        QTest::newRow("serial past 32 characters")
            << 10 << QByteArray("MAC") << "SN-2024-0010-AC41F0-88D2-0C5E-1B3A"
            << "m_macAdd" << QString();
        QTest::newRow("address a DDNS server gave past 64 characters")
            << 10 << QByteArray("Adress") << domain << "m_devIp" << QString();
        QTest::newRow("cloud ID past 32 characters")
            << 11 << QByteArray("Adress") << cloudId << "m_macAdd" << QString();
        QTest::newRow("cloud ID of a type without an entry")
            << 12 << QByteArray("Adress") << cloudId << "m_macAdd" << QString();
        QTest::newRow("port held outside its domain past 10 characters")
            << 5 << QByteArray("Port") << "12345678901"
            << "m_devPort" << QString();
        QTest::newRow("password with two blanks inside") << 5 << QByteArray("PassWord") << "pass  word"
                                                         << "m_passWord" << QString();
        QTest::newRow("password with a blank before it") << 5 << QByteArray("PassWord") << " secret"
                                                         << "m_passWord" << QString();
        QTest::newRow("user name with blanks around it") << 5 << QByteArray("UserName") << " admin "
                                                         << "m_userName" << QString();
        QTest::newRow("name with two blanks inside") << 9 << QByteArray("DevName") << "Gate  east"
                                                     << "m_devName" << QString();
        QTest::newRow("empty name, which shows the address") << 5 << QByteArray("DevName") << ""
                                                             << "m_devName"
                                                             << "10.0.0.5";
    }
    void aStoredTextPastItsFieldsLimitIsShownAndKeptWhole()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, attribute);
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        QByteArray xml = ReadFile(DataXml());
        QVERIFY(SetText(xml, Element(id), attribute, text));
        QVERIFY(WriteFile(DataXml(), xml));
        QVERIFY(StoreFixture::LogIn(m_dir.path()));
        RegisterKinds();

        DeviceInfoPage editor;
        OpenEditor(editor, id);
        auto* edit = editor.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        QCOMPARE(edit->text(), shown.isEmpty() ? text : shown);
        QLineEdit* other = edit == editor.m_userName ? editor.m_devName : editor.m_userName;
        other->setText(QStringLiteral(" operator  2 "));
        editor.onOkClicked();
        QCOMPARE(editor.result(), int(QDialog::Accepted));

        QCOMPARE(StoredNumberRows::AttributeText(ReadFile(DataXml()), Element(id), attribute.constData()),
                 text.toUtf8());
        QCOMPARE(CDataCenter::GetInstance()->StoredDeviceText(id, attribute.constData()), text.toUtf8());
        const QByteArray otherAttribute = other == editor.m_userName ? "UserName" : "DevName";
        QCOMPARE(
            StoredNumberRows::AttributeText(ReadFile(DataXml()), Element(id), otherAttribute.constData()),
            QByteArray("operator 2"));
    }

    // What the operator types stays within the field's 16 characters; a longer stored name can be
    // shortened and corrected in place.
    void typingIntoALongStoredNameStaysWithinTheLimit()
    {
        DEVICE_INFO* stored = CDataCenter::GetInstance()->GetDevice(5);
        QVERIFY(stored);
        CDataCenter::GetInstance()->WriteDevice(
            stored, [](DEVICE_INFO& d)
            { CopyTextField(d.DevName, QStringLiteral("Front entrance camera, east 12")); });
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, stored, false);
        stored->Release();
        QLineEdit* name = editor.m_devName;
        QCOMPARE(name->text(), QStringLiteral("Front entrance camera, east 12"));
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, QStringLiteral("ab"));
        QCOMPARE(name->text(), QStringLiteral("Front entrance camera, east 12"));
        // A character over the limit put in the place of one taken out, not after it.
        name->setSelection(29, 1);
        QTest::keyClicks(name, QStringLiteral("3"));
        QCOMPARE(name->text(), QStringLiteral("Front entrance camera, east 13"));
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, QStringLiteral("45"));
        QCOMPARE(name->text(), QStringLiteral("Front entrance camera, east 14"));
        name->setSelection(0, 6);
        QTest::keyClicks(name, QStringLiteral("Back "));
        QCOMPARE(name->text(), QStringLiteral("Back entrance camera, east 14"));
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Porch camera of the east wing"));
        QCOMPARE(name->text(), QStringLiteral("Porch camera of "));
        // Once within the limit, the limit holds; a long text pasted over the whole of a long stored
        // one is cut to it too.
        QTest::keyClicks(name, QStringLiteral("x"));
        QCOMPARE(name->text(), QStringLiteral("Porch camera of "));
        Utf8LimitValidator::ShowStored(name, QStringLiteral("Front entrance camera, east 12"));
        name->selectAll();
        name->insert(QStringLiteral("Fresh name pasted over it all"));
        QCOMPARE(name->text(), QStringLiteral("Fresh name paste"));
    }

    // A login answer or a DDNS answer that reaches the store while the editor is open: a save of
    // the operator's change keeps what was answered, which the form shows in locked fields or not at
    // all.
    void anAnswerWhileTheEditorIsOpenStays_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("ddns");
        QTest::newRow("login answer") << 5 << false;
        QTest::newRow("DDNS answer of a serial device") << 10 << true;
    }
    void anAnswerWhileTheEditorIsOpenStays()
    {
        QFETCH(int, id);
        QFETCH(bool, ddns);
        CDataCenter* data = CDataCenter::GetInstance();
        DeviceInfoPage editor;
        OpenEditor(editor, id);
        if (ddns)
        {
            QVERIFY(data->TakeDeviceDdnsAnswer(id, "10.20.30.40", 9100));
        }
        else
        {
            QVERIFY(DeviceLogin::Land(data, id));
        }
        editor.m_userName->setText(QStringLiteral("operator"));
        editor.onOkClicked();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        DEVICE_INFO* dev = data->GetDevice(id);
        QVERIFY(dev);
        const DEVICE_INFO now(*dev);
        dev->Release();
        QCOMPARE(TextOfField(now.UserName, sizeof now.UserName), QStringLiteral("operator"));
        if (ddns)
        {
            QCOMPARE(TextOfField(now.Adress, sizeof now.Adress), QStringLiteral("10.20.30.40"));
            QCOMPARE(now.Port, 9100);
            QCOMPARE(TextOfField(now.MAC, sizeof now.MAC), QStringLiteral("SN0010"));
        }
        else
        {
            QCOMPARE(now.TotalChannel, 8);
            QCOMPARE(now.AlarmChannel, 3);
            QCOMPARE(now.DevType, 4);
            QCOMPARE(now.LimitFlag, 7);
            QCOMPARE(now.LoginHandle, DeviceLogin::kLoginSession);
            QCOMPARE(now.ConfigHandle, DeviceLogin::kConfigSession);
        }
    }
};

QTEST_MAIN(tst_DeviceInfoPageStored)
#include "tst_DeviceInfoPageStored.moc"
