// The client installed from this build folder into a scratch prefix, the way an operator installs
// it: the full installation lays out the runnable tree without any demo part, the demo component
// adds the simulated devices, every installed binary finds its libraries relative to itself, and
// the installed program, started offscreen, logs in by itself and shows a simulated camera's video.
// A copy of the build's runnable tree made elsewhere runs on the libraries and devices beside it.
#include "core/PasswordCipher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace
{
constexpr int kToolTimeoutMs = 120000;
constexpr int kClientTimeoutMs = 120000; // a sanitizer build of the client starts and decodes slowly

// Runs a program to its end; its output, or a null array with the reason in `error` when it failed.
QByteArray RunTool(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
    {
        error = QStringLiteral("%1 %2 failed: %3")
                    .arg(program, arguments.join(QLatin1Char(' ')),
                         QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return QByteArray();
    }
    return process.readAll();
}

// The simulated cameras paint a bright bar that sweeps across the picture every two seconds: between
// two pictures of the screen a second apart it has moved, and many pixels changed. A dialog or a
// status text that appears changes pixels between one pair of pictures only.
bool ManyPixelsChanged(const QImage& before, const QImage& after)
{
    if (before.isNull() || before.size() != after.size())
        return false;
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
    {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
        {
            const QRgb p = lineA[x];
            const QRgb q = lineB[x];
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 24)
                ++changed;
        }
    }
    return changed >= 20000;
}

constexpr int kVideoChanges = 3; // changes in a row between successive pictures

// The installed client started offscreen with a home, data and runtime folder of its own, as the
// given user (empty: this one); killed when it goes (its leak report at such an end says nothing).
class Client
{
public:
    Client(const QString& program, const QString& home, const QStringList& runAs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistrel.app.info=true"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("VISTREL_SCREENSHOTS"), home + QStringLiteral("/shots"));
        env.insert(QStringLiteral("VISTREL_SCREENSHOT_SECONDS"), QStringLiteral("1"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        env.remove(QStringLiteral("VISTREL_SIMDEVICES"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_log += m_process.readAll(); });
        if (runAs.isEmpty())
            m_process.start(program, {});
        else
            m_process.start(runAs.first(), runAs.mid(1) + QStringList{program});
    }
    ~Client()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    bool Logged(const char* text) const { return m_log.contains(text); }
    const char* Log() const { return m_log.constData(); }

private:
    QProcess m_process;
    QByteArray m_log;
};

// A home for the client: runtime folder owner-only, as the instance lock wants it; owned by uid
// when one is given.
bool MakeHome(const QString& home, int uid)
{
    const QString runtime = home + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    return uid < 0 ||
           (::chown(qPrintable(home), uid, uid) == 0 && ::chown(qPrintable(runtime), uid, uid) == 0);
}
} // namespace

class tst_InstalledClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullInstallationHoldsNoDemoPart();
    void demoComponentAddsTheSimulatedDevices();
    void installedBinariesFindTheirLibrariesBesideThem();
    void readOnlyInstallationKeepsStateInTheUsersDataFolder();
    void installedClientShowsASimulatedCamerasVideo();
    void copiedRunFolderUsesTheDevicesBesideIt();

private:
    QString App(const QString& relative) const { return m_appDir + QLatin1Char('/') + relative; }
    bool Install(const QStringList& extra);
    // In the program tree at appDir (empty: the installation).
    void SetUpAutomaticLogin(const QString& appDir = QString());
    // The client started from home saves pictures of its screen that show video.
    void WaitForVideo(const QString& home, const Client& client);

    QTemporaryDir m_scratch;
    QString m_prefix;
    QString m_appDir;
};

bool tst_InstalledClient::Install(const QStringList& extra)
{
    QString error;
    const QStringList arguments = QStringList{QStringLiteral("--install"), QStringLiteral(VISTREL_BUILD_DIR),
                                              QStringLiteral("--prefix"), m_prefix} +
                                  extra;
    if (RunTool(QStringLiteral(VISTREL_CMAKE), arguments, error).isNull())
    {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

void tst_InstalledClient::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_prefix = m_scratch.filePath(QStringLiteral("prefix"));
    m_appDir = m_prefix + QStringLiteral("/" VISTREL_INSTALL_APPDIR);
    QVERIFY(Install({}));
}

void tst_InstalledClient::fullInstallationHoldsNoDemoPart()
{
    for (const char* file :
         {"bin/Vistrel", "bin/libTessel.so.1", "bin/libConfigure.so", "bin/libDDNSClientApi.so",
          "bin/SDK/SDKInfo.xml", "bin/SDK/Nauvo/libNauvo.so", "bin/SDK/Brontel/libBrontel.so",
          "bin/SDK/Quillon/libQuillon.so", "bin/SDK/PlaySdk/libVistrelPlay.so", "User/Config.ini",
          "User/admin/userinfo.xml", "User/admin/userlist.xml", "Resources/Style.conf",
          "Resources/icons/IconSetting.Conf", "Language/English.ini"})
        QVERIFY2(QFile::exists(App(QLatin1String(file))), file);
    for (const char* file :
         {"bin/Druvet", "bin/SDK/SimDevices.xml", "bin/SDK/common", "bin/SDK/Marq",
          "bin/SDK/Nauvo/libNetSdkModule.so", "bin/SDK/Brontel/libhcnetsdk.so", "bin/SDK/Quillon/libmodel.so",
          "User/admin/data.xml", "User/admin/maps", "Resources/CMakeLists.txt", "Resources/tools"})
        QVERIFY2(!QFile::exists(App(QLatin1String(file))), file);
    // Every skin picture and language file the build lays out for the program, generated ones too.
    for (const char* folder : {"Resources", "Language"})
    {
        const QString built = QStringLiteral(VISTREL_RUN_DIR "/") + QLatin1String(folder);
        QDirIterator it(built, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString file =
                QLatin1String(folder) + QDir(built).relativeFilePath(it.next()).prepend(QLatin1Char('/'));
            QVERIFY2(QFile::exists(App(file)), qPrintable(file));
        }
    }
    // The installed plugin list names no demo plugin.
    QFile list(App(QStringLiteral("bin/SDK/SDKInfo.xml")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray plugins = list.readAll();
    QVERIFY(plugins.contains("Nauvo/Nauvo.dll") && plugins.contains("PlaySdk/VistrelPlay.dll"));
    QVERIFY(!plugins.contains("Marq") && !plugins.contains("simdevice"));

    // For outside programs: the libraries, the header and its pkg-config file at this prefix.
    const QString lib = m_prefix + QStringLiteral("/" VISTREL_INSTALL_LIBDIR);
    QVERIFY(QFile::exists(lib + QStringLiteral("/libzelkio.so")));
    QVERIFY(QFile::exists(lib + QStringLiteral("/libzelkcclient.so")));
    QVERIFY(QFile::exists(m_prefix + QStringLiteral("/include/zelkcclient/p2p/cclient/zelk_cclient.h")));
    QVERIFY(QFile::exists(m_prefix + QStringLiteral("/include/zelkcclient/p2p/service/kwmp_records.h")));
    QFile pc(lib + QStringLiteral("/pkgconfig/zelkcclient.pc"));
    QVERIFY(pc.open(QIODevice::ReadOnly));
    QVERIFY(pc.readAll().startsWith("prefix=" + m_prefix.toUtf8() + "\n"));

    // The menu entry starts the installed program (quoted: a prefix may hold spaces).
    QFile desktop(m_prefix + QStringLiteral("/share/applications/vistrel.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    QVERIFY(desktop.readAll().contains("\nExec=\"" + App(QStringLiteral("bin/Vistrel")).toUtf8() + "\"\n"));
    QVERIFY(QFile::exists(m_prefix + QStringLiteral("/share/icons/hicolor/128x128/apps/vistrel.png")));
}

void tst_InstalledClient::demoComponentAddsTheSimulatedDevices()
{
    QVERIFY(Install({QStringLiteral("--component"), QStringLiteral("demo")}));
    for (const char* file : {"bin/Druvet", "bin/SDK/SimDevices.xml", "bin/SDK/common/libsimdevice.so",
                             "bin/SDK/Marq/libMarq.so", "bin/SDK/Nauvo/libNetSdkModule.so",
                             "bin/SDK/Nauvo/libOrvalport.so", "bin/SDK/Brontel/libhcnetsdk.so",
                             "bin/SDK/Quillon/libmodel.so", "bin/SDK/Quillon/libStreamReaderModule.so",
                             "User/admin/data.xml", "User/admin/alarmlink.xml", "User/admin/maps/map.info"})
        QVERIFY2(QFile::exists(App(QLatin1String(file))), file);
    QFile list(App(QStringLiteral("bin/SDK/SDKInfo.xml")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().contains("Marq/Marq.dll"));
}

void tst_InstalledClient::installedBinariesFindTheirLibrariesBesideThem()
{
    int binaries = 0;
    for (const QString& root : {m_appDir, m_prefix + QStringLiteral("/" VISTREL_INSTALL_LIBDIR)})
    {
        QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString file = it.next();
            QFile elf(file);
            if (!elf.open(QIODevice::ReadOnly) || elf.read(4) != "\x7f"
                                                                 "ELF")
                continue;
            ++binaries;
            QString error;
            const QByteArray dynamic =
                RunTool(QStringLiteral("readelf"), {QStringLiteral("-d"), file}, error);
            QVERIFY2(!dynamic.isNull(), qPrintable(error));
            static const QRegularExpression runPath(QStringLiteral("\\((?:RUNPATH|RPATH)\\).*\\[(.*)\\]"));
            const QRegularExpressionMatch m = runPath.match(QString::fromLocal8Bit(dynamic));
            QVERIFY2(m.hasMatch(), qPrintable(file + QStringLiteral(" has no run path")));
            for (const QString& entry : m.captured(1).split(QLatin1Char(':')))
                QVERIFY2(entry.startsWith(QLatin1String("$ORIGIN")),
                         qPrintable(file + QStringLiteral(": ") + entry));
        }
    }
    QVERIFY(binaries >= 20);
}

void tst_InstalledClient::SetUpAutomaticLogin(const QString& appDir)
{
    const auto App = [&](const QString& relative)
    { return (appDir.isEmpty() ? m_appDir : appDir) + QLatin1Char('/') + relative; };
    // Automatic login as admin/admin, and the Gate Camera (device 11, channel 0) in the one pane
    // of the layout, reopened once the camera is online.
    QString enciphered;
    QVERIFY(EncryptPassword(QStringLiteral("admin"), enciphered));
    {
        QSettings global(App(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        global.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        global.setValue(QStringLiteral("Login/RemeberPW"), 1);
        global.setValue(QStringLiteral("Login/AutoLogin"), 1);
        global.setValue(QStringLiteral("Login/PW"), enciphered);
        QSettings user(App(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Basic/RecoverPreview"), 1);
        // No alarm video pop-up over the pane.
        user.setValue(QStringLiteral("Alarm/PopDialog"), 0);
    }
    QFile preview(App(QStringLiteral("User/admin/preview.xml")));
    QVERIFY(preview.open(QIODevice::WriteOnly));
    preview.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview>\n<monitor ScreenNumber=\"1\" bProj=\"0\" "
        "ProjName=\"\">\n<Wnd WndNo=\"0\" RealPlayType=\"0\" DevID=\"11\" ChannelNo=\"0\" PlayStatus=\"1\" "
        "ShowType=\"0\" NerverFocus=\"0\" />\n</monitor>\n</preview>\n");
}

void tst_InstalledClient::readOnlyInstallationKeepsStateInTheUsersDataFolder()
{
    SetUpAutomaticLogin();
    const QString home = m_scratch.filePath(QStringLiteral("readonly-home"));
    QStringList runAs;
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (geteuid() == 0)
    {
        // Root may write anywhere: the client runs as an ordinary user for whom the installation,
        // owned by root, is read-only.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is missing: no ordinary user to run the client as");
        runAs = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        QVERIFY(QFile::setPermissions(m_scratch.path(), readOnly | QFile::WriteOwner));
        QVERIFY(MakeHome(home, 65534));
    }
    else
    {
        QVERIFY(MakeHome(home, -1));
        QVERIFY(QFile::setPermissions(App(QStringLiteral("User")), readOnly));
        QVERIFY(QFile::setPermissions(m_appDir, readOnly));
    }
    const QString own = home + QStringLiteral("/data/Vistrel/User");
    {
        Client client(App(QStringLiteral("bin/Vistrel")), home, runAs);
        QTRY_VERIFY2_WITH_TIMEOUT(client.Logged("main window shown"), client.Log(), kClientTimeoutMs);
        QVERIFY2(QFile::exists(own + QStringLiteral("/ProcessInfo.db")), client.Log());
    }
    QFile::setPermissions(m_appDir, readOnly | QFile::WriteOwner);
    QFile::setPermissions(App(QStringLiteral("User")), readOnly | QFile::WriteOwner);
    // Copied from the installed defaults, with the demo's devices; the installed folder untouched.
    QVERIFY(QFile::exists(own + QStringLiteral("/admin/userinfo.xml")));
    QVERIFY(QFile::exists(own + QStringLiteral("/admin/data.xml")));
    QVERIFY(!QFile::exists(App(QStringLiteral("User/ProcessInfo.db"))));
}

void tst_InstalledClient::installedClientShowsASimulatedCamerasVideo()
{
    SetUpAutomaticLogin();
    const QString home = m_scratch.filePath(QStringLiteral("home"));
    QVERIFY(MakeHome(home, -1));
    Client client(App(QStringLiteral("bin/Vistrel")), home, {});
    WaitForVideo(home, client);
    if (QTest::currentTestFailed())
        return;

    // The installation is writable: the client keeps its state beside it, nothing in the data folder.
    QVERIFY(QFile::exists(App(QStringLiteral("User/ProcessInfo.db"))));
    QVERIFY(!QFile::exists(home + QStringLiteral("/data/Vistrel")));
}

void tst_InstalledClient::WaitForVideo(const QString& home, const Client& client)
{
    QTRY_VERIFY2_WITH_TIMEOUT(client.Logged("main window shown"), client.Log(), kClientTimeoutMs);

    // Video: the screen keeps changing in many pixels, picture after picture. The bound is one of
    // time: reading a picture under the sanitizers takes longer than a step of a wait.
    const QString latest = home + QStringLiteral("/shots/latest.png");
    QImage last;
    int changedInARow = 0;
    const QDeadlineTimer deadline(kClientTimeoutMs);
    while (changedInARow < kVideoChanges && !deadline.hasExpired())
    {
        QTest::qWait(100);
        const QImage now(latest);
        if (now.isNull() || now == last)
            continue;
        changedInARow = ManyPixelsChanged(last, now) ? changedInARow + 1 : 0;
        last = now;
    }
    QVERIFY2(changedInARow >= kVideoChanges, client.Log());
}

void tst_InstalledClient::copiedRunFolderUsesTheDevicesBesideIt()
{
    // The build's runnable tree copied as an operator copies it, with the demo's user tree.
    const QString copy = m_scratch.filePath(QStringLiteral("copied run"));
    QVERIFY(QDir().mkpath(copy));
    for (const QString& folder :
         {QStringLiteral(VISTREL_RUN_DIR "/bin"), QStringLiteral(VISTREL_RUN_DIR "/Resources"),
          QStringLiteral(VISTREL_RUN_DIR "/Language"), QStringLiteral(VISTREL_SOURCE_DIR "/demo/User")})
    {
        QString error;
        RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), folder, copy}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The copy's own devices: the Gate Camera answers at an address where the build's device file
    // has none, and the copy's device list looks for it there.
    const auto moveCamera = [&](const QString& file, const QByteArray& attribute)
    {
        QFile f(copy + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        const QByteArray from = attribute + "=\"192.168.1.65\"";
        QVERIFY2(text.count(from) == 1, qPrintable(file));
        text.replace(from, attribute + "=\"192.168.1.165\"");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), text.size());
    };
    moveCamera(QStringLiteral("bin/SDK/SimDevices.xml"), "address");
    moveCamera(QStringLiteral("User/admin/data.xml"), "Adress");
    if (QTest::currentTestFailed())
        return;
    SetUpAutomaticLogin(copy);

    const QString home = m_scratch.filePath(QStringLiteral("copy-home"));
    QVERIFY(MakeHome(home, -1));
    Client client(copy + QStringLiteral("/bin/Vistrel"), home, {});
    WaitForVideo(home, client);
}

QTEST_GUILESS_MAIN(tst_InstalledClient)
#include "tst_InstalledClient.moc"
