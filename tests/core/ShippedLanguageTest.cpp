// Every text key the code looks up is in the shipped language file: a missing key shows the raw
// key ("Dev.Dev manage") to the operator. Keys are the string literals (adjacent literals joined)
// that begin with a section prefix the language file uses, such as "Tip." or "Dev.".
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace
{
QString SourceDir()
{
    return QStringLiteral(VISTREL_SOURCE_DIR);
}

// Keys of every fragment of the English file, as the INI reader splits them.
QSet<QString> ShippedKeys()
{
    QSet<QString> keys;
    QDirIterator it(SourceDir() + QStringLiteral("/language/English"), {QStringLiteral("*.ini")},
                    QDir::Files);
    while (it.hasNext())
    {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('[')))
                keys.insert(line.section(QLatin1Char('='), 0, 0));
    }
    return keys;
}

// Text of each key of the English file, as the INI reader splits the lines.
QMap<QString, QString> ShippedTexts()
{
    QMap<QString, QString> texts;
    QDirIterator it(SourceDir() + QStringLiteral("/language/English"), {QStringLiteral("*.ini")},
                    QDir::Files);
    while (it.hasNext())
    {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('[')))
                texts.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return texts;
}

// The string literals of a C++ text, adjacent literals joined as the compiler joins them.
QStringList Literals(const QString& code)
{
    static const QRegularExpression literal(QStringLiteral(R"RX("((?:[^"\\\n]|\\.)*)")RX"));
    static const QRegularExpression gap(QStringLiteral(R"RX(^\s*$)RX"));
    QStringList out;
    qsizetype lastEnd = -1;
    auto it = literal.globalMatch(code);
    while (it.hasNext())
    {
        const QRegularExpressionMatch m = it.next();
        // A literal after a character constant or inside a raw string is never a key; the
        // prefixes below keep such stray matches from counting.
        const QString text = m.captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        if (lastEnd >= 0 && !out.isEmpty() &&
            gap.match(code.mid(lastEnd, m.capturedStart() - lastEnd)).hasMatch())
            out.last() += text;
        else
            out.append(text);
        lastEnd = m.capturedEnd();
    }
    return out;
}
} // namespace

TEST(ShippedLanguage, EveryKeyTheCodeUsesIsInTheEnglishFile)
{
    const QSet<QString> keys = ShippedKeys();
    ASSERT_GT(keys.size(), 50);
    QSet<QString> prefixes;
    static const QRegularExpression section(QStringLiteral("^([A-Za-z]+)\\."));
    for (const QString& key : keys)
        if (const auto m = section.match(key); m.hasMatch())
            prefixes.insert(m.captured(1));
    ASSERT_TRUE(prefixes.contains(QStringLiteral("Tip")));

    QStringList missing;
    const QStringList folders{QStringLiteral("app"),   QStringLiteral("core"),     QStringLiteral("widgets"),
                              QStringLiteral("ui"),    QStringLiteral("panegrid"), QStringLiteral("device"),
                              QStringLiteral("media"), QStringLiteral("data"),     QStringLiteral("p2p")};
    for (const QString& folder : folders)
    {
        QDirIterator it(SourceDir() + QLatin1Char('/') + folder,
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            for (const QString& text : Literals(QString::fromUtf8(file.readAll())))
            {
                const auto m = section.match(text);
                // A key with an argument is a pattern filled in at run time, not a key of its own.
                if (m.hasMatch() && prefixes.contains(m.captured(1)) && !text.contains(QLatin1Char('%')) &&
                    !keys.contains(text))
                    missing.append(QDir(SourceDir()).relativeFilePath(path) + QStringLiteral(": ") + text);
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

TEST(ShippedLanguage, AdjacentLiteralsAreJoinedAsOneKey)
{
    EXPECT_EQ(Literals(QStringLiteral("f(\"Tip.a \"\n   \"b\", \"Sys.c\")")),
              (QStringList{QStringLiteral("Tip.a b"), QStringLiteral("Sys.c")}));
}

// A column header names its column: the colon that a label beside a field ends with does not
// belong there. The keys are the headers of the device tables (managed and found devices), of a
// user's device table and of the PTZ preset and cruise tables; some also label fields.
TEST(ShippedLanguage, ColumnHeadersEndWithoutAColon)
{
    const QMap<QString, QString> texts = ShippedTexts();
    for (const char* key :
         {"Dev.Device Name", "Dev.Device Model", "Dev.Device Type", "Dev.Device Domain/IP/CloudID",
          "Dev.Device Port", "Dev.Device MACSerial", "Dev.Group Name", "User.DeviceID", "User.Device Name",
          "User.Device Ip", "User.Device Port", "PTZ.Point No.", "PTZ.PointName", "PTZ.StayTime", "PTZ.Speed",
          "PTZ.Point_No"})
    {
        const QString text = texts.value(QLatin1String(key));
        EXPECT_FALSE(text.isEmpty()) << key;
        EXPECT_FALSE(text.trimmed().endsWith(QLatin1Char(':'))) << key << ": " << text.toStdString();
    }
}
