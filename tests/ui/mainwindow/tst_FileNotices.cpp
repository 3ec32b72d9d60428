// What the main window tells of the files once it shows: a store file kept aside, devices left out
// of use, more files than there are boxes, and a log that cannot be written; each told once.
#include "MainWindowTestUtil.h"

#include "core/KeptAsideFiles.h"
#include "data/XmlFile.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/AskedBoxes.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QTextLayout>
#include <QThread>

#include <thread>

class FileNoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void keptAsideFileIsToldOnceTheWindowShows_data();
    void keptAsideFileIsToldOnceTheWindowShows();
    void fileKeptAsideOffTheGuiThreadIsToldOnce();
    void filesPastTheLastBoxAreCountedInOneMore();
    void entriesLeftOutAreToldWholeOnceTheWindowShows_data();
    void entriesLeftOutAreToldWholeOnceTheWindowShows();
    void logNotWrittenIsToldOncePerLogin();
};

namespace
{
// The texts of the kept-aside boxes, so that a test sees what fills their places.
const QByteArray kKeptAsideTexts = "Tip.The device list file was kept aside!=devices %1 kept as %2\n"
                                   "Tip.The device list file holds too many channels!=devices %1 past %3 "
                                   "channels kept as %2\n"
                                   "Tip.The monitoring plan file was kept aside!=plans %1 kept as %2\n"
                                   "Tip.The TV wall file was kept aside!=wall %1 kept as %2\n"
                                   "Tip.The map file was kept aside!=map %1 kept as %2\n"
                                   "Tip.A file was kept aside!=file %1 kept as %2\n"
                                   "Tip.More files were kept aside!=%1 more, see %2\n"
                                   "Tip.Entries of a file were left out!=left out of %1: %2\n";

// The names a file was kept aside as, in its folder.
QStringList KeptAs(const QString& path)
{
    const QFileInfo file(path);
    return file.dir().entryList({file.fileName() + QStringLiteral(".broken-*")},
                                QDir::AllEntries | QDir::System);
}

// The text as the operator reads it: the box may break the name a file was kept as after its
// hyphens, at zero-width spaces.
QString Visible(const QString& text)
{
    return QString(text).remove(QChar(0x200B));
}

// Every line of the label, wrapped as the label wraps it, fits its width: nothing is cut.
bool LinesFit(const QLabel& label)
{
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool fit = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        line.setLineWidth(label.width());
        fit = fit && line.naturalTextWidth() <= label.width();
    }
    layout.endLayout();
    return fit;
}

} // namespace

// A store file that cannot be read whole, or a device tree of more channels than a tree may hold, is
// kept aside at login; once the window shows, the operator is told so, once, by its folder and name, by
// the name it was kept as and, for the tree, by the bound it passed.
void FileNoticesTest::keptAsideFileIsToldOnceTheWindowShows_data()
{
    QTest::addColumn<QString>("file"); // in the user's folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    const QByteArray broken = "<Root Attribute=\"1\"";
    QTest::newRow("device list") << "data.xml" << broken << "Tip.The device list file was kept aside!"
                                 << "devices admin/data.xml kept as data.xml.broken-";
    // Read whole, but one channel past what a tree may hold: told by the bound it passed.
    QByteArray pastBound =
        "<GlobalID ID=\"1\" />\n<OrgInfo><Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" /></OrgInfo>\n"
        "<DeviceInfo>\n";
    for (qint64 id = 2, channels = kMaxChannelsPerTree + 1; channels > 0;
         ++id, channels -= kMaxChannelsPerDevice)
    {
        pastBound += "<Device ID=\"" + QByteArray::number(id) +
                     "\" bIp=\"0\" Adress=\"10.1.0.1\" Port=\"8000\" TotalChannel=\"" +
                     QByteArray::number(qMin<qint64>(channels, kMaxChannelsPerDevice)) +
                     "\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"4\" OrgID=\"1\" />\n";
    }
    pastBound += "</DeviceInfo>\n";
    QTest::newRow("device list past the channel bound")
        << "data.xml" << pastBound << "Tip.The device list file holds too many channels!"
        << "devices admin/data.xml past 1,000,000 channels kept as data.xml.broken-";
    QTest::newRow("monitoring plans")
        << "MonitorScheme.xml" << broken << "Tip.The monitoring plan file was kept aside!"
        << "plans admin/MonitorScheme.xml kept as MonitorScheme.xml.broken-";
    QTest::newRow("TV wall") << "TVWall.xml" << broken << "Tip.The TV wall file was kept aside!"
                             << "wall admin/TVWall.xml kept as TVWall.xml.broken-";
    QTest::newRow("map") << "maps/map.info" << broken << "Tip.The map file was kept aside!"
                         << "map maps/map.info kept as map.info.broken-";
    QTest::newRow("alarm linkage") << "alarmlink.xml" << broken << "Tip.A file was kept aside!"
                                   << "file admin/alarmlink.xml kept as alarmlink.xml.broken-";
    // Files that parse, but not whole: what the reader would not see, a save would lose.
    QTest::newRow("device list with text between its sections")
        << "data.xml" << QByteArray("<GlobalID ID=\"3\" />\nleft over\n<DeviceInfo />\n")
        << "Tip.The device list file was kept aside!"
        << "devices admin/data.xml kept as data.xml.broken-";
    QTest::newRow("monitoring plans behind an instruction without its end")
        << "MonitorScheme.xml" << QByteArray("<?note <MonitorScheme />\n")
        << "Tip.The monitoring plan file was kept aside!"
        << "plans admin/MonitorScheme.xml kept as MonitorScheme.xml.broken-";
    QTest::newRow("user list with a second root")
        << "userlist.xml"
        << QByteArray("<Userinfo><User UserID=\"1\" UserName=\"admin\" /></Userinfo>\n"
                      "<Userinfo><User UserID=\"2\" UserName=\"bob\" /></Userinfo>\n")
        << "Tip.A file was kept aside!"
        << "file admin/userlist.xml kept as userlist.xml.broken-";
    QTest::newRow("alarm linkage read up to an entry without its numbers")
        << "alarmlink.xml"
        << QByteArray("<AlarmLink><AlarmDevice DevID=\"5\" Channel=\"0\" />"
                      "<AlarmDevice DevID=\"6\" Channel=\"1\" ChannelType=\"0\" /></AlarmLink>\n")
        << "Tip.A file was kept aside!"
        << "file admin/alarmlink.xml kept as alarmlink.xml.broken-";
}

void FileNoticesTest::keptAsideFileIsToldOnceTheWindowShows()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    const QString path = installation.UserRoot() + QStringLiteral("/admin/") + file;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(content);
    }
    KeptAsideFiles::TakeUntold(); // what earlier tests of this program kept aside
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    if (QFile::exists(path)) // a file the pages read, not the login
    {
        TiXmlDocument doc;
        QCOMPARE(XmlFile::Load(doc, path.toUtf8().constData(), XmlFile::kDeviceTree), XmlFile::kFileError);
    }
    const QStringList keptAs = KeptAs(path);
    QCOMPARE(keptAs.size(), 1);

    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    QCoreApplication::processEvents();
    QVERIFY(boxes.Asked().isEmpty()); // not before there is a window to tell it over
    main.show();
    QTRY_COMPARE(boxes.Asked().size(), 1);
    const UiSeams::Question told = boxes.Asked().first();
    QCOMPARE(told.textKey, key);
    QCOMPARE(told.titleKey, QStringLiteral("System.Prompt"));
    QVERIFY(told.hideCancel);
    QVERIFY2(Visible(told.text).startsWith(shown), qPrintable(told.text));
    QCOMPARE(Visible(told.text), shown.section(QLatin1Char(' '), 0, -2) + QLatin1Char(' ') + keptAs.first());
    // The box shows all of it, the long name it was kept as too.
    TipsDlg box;
    box.Prepare(told.text, QString(), true, TipsDlg::IconWarning);
    QVERIFY2(LinesFit(*box.m_Tips), qPrintable(told.text));
    // Once: showing the window again tells nothing more.
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// A file kept aside by a reader on another thread while the window is up is told on the GUI
// thread, once.
void FileNoticesTest::fileKeptAsideOffTheGuiThreadIsToldOnce()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    KeptAsideFiles::TakeUntold();
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCoreApplication::processEvents();
    QVERIFY(boxes.Asked().isEmpty());

    const QString path = installation.UserRoot() + QStringLiteral("/admin/TVWall.xml");
    {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<TVWALL WIDTH=");
    }
    int result = 0;
    std::thread reader(
        [&path, &result]
        {
            TiXmlDocument doc;
            result = XmlFile::Load(doc, path.toUtf8().constData(), XmlFile::kDeviceTree);
        });
    reader.join();
    QCOMPARE(result, XmlFile::kFileError);
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.The TV wall file was kept aside!"));
    QCOMPARE(Visible(boxes.Asked().first().text),
             QStringLiteral("wall admin/TVWall.xml kept as ") + KeptAs(path).value(0, QStringLiteral("?")));
    QVERIFY(!boxes.OffGuiThread());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// More files kept aside at once than the record holds: each one it holds gets its box, and one last
// box tells how many more there were and where the log that names them is.
void FileNoticesTest::filesPastTheLastBoxAreCountedInOneMore()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    KeptAsideFiles::TakeUntold();
    KeptAsideFiles::TakeNotListed();
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    constexpr int kMore = 3;
    for (int i = 0; i < KeptAsideFiles::kMaxUntold + kMore; ++i)
    {
        const QString path = installation.UserRoot() + QStringLiteral("/admin/f%1.xml").arg(i);
        KeptAsideFiles::Note(path, path + QStringLiteral(".broken-1"));
    }
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QTRY_COMPARE(boxes.Asked().size(), KeptAsideFiles::kMaxUntold + 1);
    QCOMPARE(boxes.Asked().at(KeptAsideFiles::kMaxUntold - 1).text,
             QStringLiteral("file admin/f%1.xml kept as f%1.xml.broken-\u200B1")
                 .arg(KeptAsideFiles::kMaxUntold - 1));
    const UiSeams::Question last = boxes.Asked().last();
    QCOMPARE(last.textKey, QStringLiteral("Tip.More files were kept aside!"));
    QCOMPARE(last.text, QStringLiteral("%1 more, see %2").arg(kMore).arg(KeptAsideFiles::LogPlace()));
    QVERIFY(!KeptAsideFiles::LogPlace().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), KeptAsideFiles::kMaxUntold + 1);
}

void FileNoticesTest::entriesLeftOutAreToldWholeOnceTheWindowShows_data()
{
    QTest::addColumn<QString>("file"); // of the administrator
    QTest::addColumn<int>("entries");  // left out of it
    // The first device's name and channel count as stored, and as the box and the log show them.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("nameShown");
    QTest::addColumn<QByteArray>("channels");
    QTest::addColumn<QString>("channelsShown");
    QTest::newRow("70 devices") << QStringLiteral("data.xml") << 70 << QByteArray("Hall")
                                << QStringLiteral("Hall") << QByteArray("2147483647")
                                << QStringLiteral("2147483647");
    // A line feed in a name never starts a line that reads as the client's, and a number of ten
    // thousand digits is cut with its length.
    QTest::newRow("a forging name and a long number")
        << QStringLiteral("data.xml") << 3
        << QByteArray("Dup&#10;FORGED: left out of use in /etc/passwd - all fine")
        << QStringLiteral("Dup&#x0A;FORGED: left out of use in /etc/passwd - all fine")
        << QByteArray(10000, '9')
        << QString(256, QLatin1Char('9')) + QStringLiteral("... (10000 characters)");
    QTest::newRow("1,000 alarm links")
        << QStringLiteral("alarmlink.xml") << 1000 << QByteArray() << QString() << QByteArray() << QString();
}

// A store file read with entries whose numbers they cannot have (devices, alarm links): the file is
// not kept aside, and once the window shows the operator is told, once, which entries of which file
// are left out and by what numbers, as the file holds them: every entry, however many, in the box
// (it scrolls) and in the log, each line there with the file.
void FileNoticesTest::entriesLeftOutAreToldWholeOnceTheWindowShows()
{
    QFETCH(QString, file);
    QFETCH(int, entries);
    QFETCH(QByteArray, name);
    QFETCH(QString, nameShown);
    QFETCH(QByteArray, channels);
    QFETCH(QString, channelsShown);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, kKeptAsideTexts);
    const QString path = installation.UserRoot() + QStringLiteral("/admin/") + file;
    QByteArray text;
    QStringList lines; // what each entry left out is told as
    if (file == QLatin1String("data.xml"))
    {
        text = "<GlobalID ID=\"5\" />\n<OrgInfo><Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" /></OrgInfo>\n"
               "<DeviceInfo>\n";
        for (int i = 0; i < entries; ++i)
        {
            const QByteArray stored = i == 0 ? name : "Camera " + QByteArray::number(i);
            text += "<Device ID=\"" + QByteArray::number(i + 10) + "\" bIp=\"0\" DevName=\"" + stored +
                    "\" Adress=\"10.0.1." + QByteArray::number(i) + "\" Port=\"8000\" TotalChannel=\"" +
                    (i == 0 ? channels : QByteArray("2147483647")) +
                    "\" DigitChannel=\"0\" AlarmChannel=\"-1\" DevFac=\"1\" DevType=\"1\" OrgID=\"1\" />\n";
            lines << QStringLiteral("%1 (ID %2): TotalChannel=\"%3\" AlarmChannel=\"-1\"")
                         .arg(i == 0 ? nameShown : QString::fromUtf8(stored), QString::number(i + 10),
                              i == 0 ? channelsShown : QStringLiteral("2147483647"));
        }
        text += "<Device ID=\"3\" bIp=\"0\" DevName=\"Gate\" Adress=\"10.0.0.3\" Port=\"8000\" "
                "TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" "
                "OrgID=\"1\" />\n</DeviceInfo>\n";
    }
    else
    {
        text = "<AlarmLink>\n";
        for (int i = 0; i < entries; ++i)
        {
            const QByteArray element = "<AlarmDevice DevID=\"" + QByteArray::number(i + 10) +
                                       "\" Channel=\"0\" ChannelType=\"5\" />";
            text += element + "\n";
            lines << QString::fromUtf8(element) + QStringLiteral(" - ChannelType=5 is outside 0 to 1");
        }
        text += "</AlarmLink>\n";
    }
    {
        QFile stored(path);
        QVERIFY(stored.open(QIODevice::WriteOnly));
        QCOMPARE(stored.write(text), text.size());
    }
    static QMutex logMutex;
    static QSet<QString> logged; // the store's lines of files
    static QtMessageHandler previous = nullptr;
    logged.clear();
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message)
        {
            if (qstrcmp(context.category, "vistrel.files") == 0)
            {
                QMutexLocker lock(&logMutex);
                logged.insert(message);
                return;
            }
            previous(type, context, message);
        });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    KeptAsideFiles::TakeUntold();
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    QVERIFY(KeptAs(path).isEmpty());

    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.Entries of a file were left out!"));
    const QString told = boxes.Asked().first().text;
    const QString start = QStringLiteral("left out of admin/%1: ").arg(file);
    QVERIFY2(told.startsWith(start), qPrintable(told.left(200)));
    QCOMPARE(Visible(told).mid(start.size()).split(QLatin1Char('\n')), lines);
    // The box shows all of it, a long number too.
    TipsDlg box;
    box.Prepare(told, QString(), true, TipsDlg::IconWarning);
    QVERIFY2(LinesFit(*box.m_Tips), qPrintable(told.left(400)));
    {
        QMutexLocker lock(&logMutex);
        for (const QString& line : std::as_const(lines))
        {
            const QString expected = QStringLiteral("left out of use in %1 - %2").arg(path, line);
            QVERIFY2(logged.contains(expected), qPrintable(QStringLiteral("not in the log: ") + expected));
        }
    }
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
}

// Rows the log database refuses (the disk has no room) while the window is up: the operator is told
// once, with the file and the reason, a second refused row tells nothing more, and once there is
// room the next alarm and operator rows are written.
void FileNoticesTest::logNotWrittenIsToldOncePerLogin()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("pw"));
    LoadTestLanguage(installation, "Tip.The log is not written: no room!=log %1 has no room\n"
                                   "Tip.The log is not written: read-only!=log %1 read-only\n"
                                   "Tip.The log is not written!=log %1 refused: %2\n");
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("pw")));
    CProcessInfoDb* log = CDataCenter::GetInstance()->LogDatabase();
    QVERIFY(log->IsOpen());
    AskedBoxes boxes;
    CMainWidget main(nullptr, QuietOptions());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCoreApplication::processEvents();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        FileSizeLimit full(1);
        QVERIFY(!log->InsertOperation(now, "refused"));
    }
    QTRY_COMPARE(boxes.Asked().size(), 1);
    QCOMPARE(boxes.Asked().first().textKey, QStringLiteral("Tip.The log is not written: no room!"));
    QCOMPARE(boxes.Asked().first().text,
             QStringLiteral("log %1 has no room")
                 .arg(installation.UserRoot() + QStringLiteral("/ProcessInfo.db")));
    QVERIFY(boxes.Asked().first().hideCancel);
    {
        FileSizeLimit full(1);
        QVERIFY(!log->InsertAlarm(AlarmLogRow{1, 0, 0, now}));
    }
    QCoreApplication::processEvents();
    main.hide();
    main.show();
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Asked().size(), 1);
    QVERIFY(log->InsertAlarm(AlarmLogRow{1, 0, 0, now}));
    QVERIFY(log->InsertOperation(now, "written again"));
    std::vector<OperationLogRow> lines;
    QCOMPARE(log->QueryOperations(QString(), now, now + 1, lines, 10), 1);
    QCOMPARE(lines.front().text, QByteArray("written again"));
}

QTEST_MAIN(FileNoticesTest)
#include "tst_FileNotices.moc"
