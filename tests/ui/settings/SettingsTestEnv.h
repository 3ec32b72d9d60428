// Helpers of the settings and user page tests: a data store loaded as "admin" from the settings
// fixture copied into a temporary folder, the questions and warnings the pages raise, the
// operator-log lines they post, and small file helpers.
#pragma once

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/bus/AppMessage.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

namespace SettingsTest
{
using FixtureTree::CopyTree;

// Copies the fixture into <dir>/User and loads it as "admin".
inline bool LoadStore(const QTemporaryDir& dir)
{
    const QString root = dir.filePath(QStringLiteral("User"));
    return StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/settings/users"), root);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QVariant IniValue(const QString& path, const QString& key)
{
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(key);
}

// Answers every question with `answer`, noting its text key (or its text when it has none).
struct Questions
{
    QStringList keys;
    QStringList texts;
    int answer = 1;
    void Install()
    {
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& q)
            {
                keys << q.textKey;
                texts << q.text;
                return answer;
            });
    }
};

inline QList<AppMessage> TakePosted()
{
    QList<AppMessage> out;
    AppMessage msg;
    while (CAppContext::GetInstance()->TakeFirstMessage(msg) == 0)
        out << msg;
    return out;
}

inline QStringList PostedLogLines()
{
    QStringList lines;
    for (const AppMessage& msg : TakePosted())
        if (msg.nCode == UI_LOG_INFO && msg.nParam2 == 10)
            lines << TextOfField(msg.szText1, sizeof msg.szText1);
    return lines;
}
} // namespace SettingsTest
