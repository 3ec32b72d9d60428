// Builds a throw-away SDK folder with SDKInfo.xml and copies of the fake plugin.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class SdkFolder
{
public:
    SdkFolder() { QDir(m_dir.path()).mkpath(QStringLiteral("SDK")); }
    QString Path() const { return m_dir.path() + QStringLiteral("/SDK"); }

    // Puts a copy of the fake plugin at <SDK>/<relative> (a platform name such as "a/libA.so").
    bool AddPlugin(const QString& relative) const
    {
        const QString target = Path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        return QFile::copy(QStringLiteral(FAKE_PLUGIN_PATH), target);
    }
    bool AddFile(const QString& relative) const
    {
        const QString target = Path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    }
    bool WriteInfo(const QByteArray& xml) const
    {
        QFile f(Path() + QStringLiteral("/SDKInfo.xml"));
        return f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size();
    }
    // A complete file with the given NetSDKName and PlaySDKName elements.
    bool WriteEntries(const QByteArray& net, int netCount, const QByteArray& play = QByteArray(),
                      int playCount = 0) const
    {
        return WriteInfo("<?xml version=\"1.0\"?>\n<NetSDK><Total Number=\"" + QByteArray::number(netCount) +
                         "\">" + net + "</Total></NetSDK>\n<PlaySDK><Total Number=\"" +
                         QByteArray::number(playCount) + "\">" + play + "</Total></PlaySDK>\n");
    }

private:
    QTemporaryDir m_dir;
};
