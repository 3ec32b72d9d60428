// The Debian package made from this build folder with `cpack -G DEB`: the installation under /usr
// without the demo component, with a desktop entry and its icon, and dependencies that
// dpkg-shlibdeps derived from the libraries the binaries link.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
constexpr int kToolTimeoutMs = 240000;

// Output of a program run to its end; false with the reason in `out` when it failed.
bool RunTool(const QString& program, const QStringList& arguments, QByteArray& out,
             const QString& workDir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kToolTimeoutMs);
    out = process.readAllStandardOutput();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        out = (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: "))
                  .toUtf8() +
              out + process.readAllStandardError() + process.errorString().toUtf8();
        return false;
    }
    return true;
}

TEST(PackageTest, DebianPackageHoldsTheInstallationAndDerivesItsDependencies)
{
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing: no Debian package can be made here";

    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QByteArray out;
    ASSERT_TRUE(RunTool(QStringLiteral(VISTREL_CPACK),
                        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                         QStringLiteral(VISTREL_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                         scratch.path()},
                        out, scratch.path()))
        << out.constData();
    const QStringList packages = QDir(scratch.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    ASSERT_EQ(packages.size(), 1) << out.constData();
    const QString deb = scratch.filePath(packages.first());

    ASSERT_TRUE(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, out)) << out.constData();
    const QByteArray contents = out;
    const QByteArray app = "./usr/" VISTREL_INSTALL_APPDIR "/";
    for (const QByteArray& file :
         {app + "bin/Vistrel", app + "bin/libTessel.so.1", app + "bin/SDK/SDKInfo.xml",
          app + "bin/SDK/Nauvo/libNauvo.so", app + "bin/SDK/PlaySdk/libVistrelPlay.so",
          app + "User/Config.ini", app + "Resources/Style.conf", app + "Language/English.ini",
          QByteArray("./usr/" VISTREL_INSTALL_LIBDIR "/libzelkcclient.so"),
          QByteArray("./usr/" VISTREL_INSTALL_LIBDIR "/pkgconfig/zelkcclient.pc"),
          QByteArray("./usr/include/zelkcclient/p2p/cclient/zelk_cclient.h"),
          QByteArray("./usr/share/applications/vistrel.desktop"),
          QByteArray("./usr/share/icons/hicolor/128x128/apps/vistrel.png")})
        EXPECT_TRUE(contents.contains(" " + file + "\n") || contents.contains(" " + file + " -> "))
            << file.constData();
    for (const char* demoPart : {"simdevice", "SimDevices.xml", "Druvet", "Marq", "NetSdkModule", "data.xml"})
        EXPECT_FALSE(contents.contains(demoPart)) << demoPart;

    // Derived: the Qt and FFmpeg packages the binaries link, with versions.
    ASSERT_TRUE(
        RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, out))
        << out.constData();
    EXPECT_TRUE(out.contains("libqt6widgets6 (>=")) << out.constData();
    EXPECT_TRUE(out.contains("libavcodec")) << out.constData();
    EXPECT_TRUE(out.contains("libqt6sql6-sqlite")) << out.constData(); // loaded, not linked

    // The menu entry starts the program where the package puts it.
    const QString root = scratch.filePath(QStringLiteral("root"));
    ASSERT_TRUE(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}, out))
        << out.constData();
    QFile desktop(root + QStringLiteral("/usr/share/applications/vistrel.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    EXPECT_TRUE(entry.contains("\nExec=\"/usr/" VISTREL_INSTALL_APPDIR "/bin/Vistrel\"\n"))
        << entry.constData();
    EXPECT_TRUE(entry.contains("\nIcon=vistrel\n")) << entry.constData();
}
} // namespace
