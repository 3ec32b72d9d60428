// Helpers of the settings and user page tests: a data store loaded as "admin" from the settings
// fixture copied into a temporary folder, the questions and warnings the pages raise, the
// operator-log lines they post, the user device tree as a text, and small file helpers.
#pragma once

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/bus/AppMessage.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/sitetree/TreeItemNode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardItem>
#include <QStringList>
#include <QTemporaryDir>

namespace SettingsTest
{
using FixtureTree::CopyTree;
using FixtureTree::ReadFile;

// Copies the fixture into <dir>/User and loads it as "admin".
inline bool LoadStore(const QTemporaryDir& dir)
{
    const QString root = dir.filePath(QStringLiteral("User"));
    return StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/settings/users"), root);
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

// The items below `item`, depth-first in row order, indented by depth: text, check state and node
// (kind, id, address and port) of each.
inline QStringList ItemDump(const QStandardItem* item, int depth = 0)
{
    QStringList out;
    for (int row = 0; row < item->rowCount(); ++row)
    {
        const QStandardItem* child = item->child(row);
        const Tree_Item_Node* node = NodeOf(child->index());
        out << QStringLiteral("%1%2 [%3] %4")
                   .arg(QString(depth * 2, QLatin1Char(' ')), child->text())
                   .arg(child->checkState())
                   .arg(node ? QStringLiteral("%1:%2 %3:%4")
                                   .arg(node->Type)
                                   .arg(node->ID)
                                   .arg(QString::fromLatin1(node->Address))
                                   .arg(node->Port)
                             : QStringLiteral("no node"));
        out << ItemDump(child, depth + 1);
    }
    return out;
}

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
