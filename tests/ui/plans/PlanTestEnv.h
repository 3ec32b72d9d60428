// Helpers of the plan page tests: a data store loaded from the plan fixture copied into a
// temporary folder, the device model's items by node, drags built from that model, the questions
// the pages ask and the operator-log records they post.
#pragma once

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/bus/AppMessage.h"
#include "tests/common/DeviceTreeNodes.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/sitetree/TreeItemNode.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace PlanTest
{
using FixtureTree::CopyTree;
using FixtureTree::ReadFile;
using FixtureTree::WriteFile;

inline QString UserFile(const QTemporaryDir& dir, const QString& name)
{
    return dir.filePath(QStringLiteral("admin/") + name);
}

// Copies the fixture (plus the given plan files, name to contents) and loads it as "admin".
inline bool LoadStore(const QTemporaryDir& dir, const QList<QPair<QString, QByteArray>>& files = {})
{
    if (!CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/plans/users"), dir.path()))
    {
        return false;
    }
    for (const auto& file : files)
    {
        if (!WriteFile(UserFile(dir, file.first), file.second))
        {
            return false;
        }
    }
    return StoreFixture::LogIn(dir.path());
}

using DeviceTreeNodes::FindNode;

// A drag of the given channels as the view's model encodes it.
inline std::unique_ptr<QMimeData> ChannelDrag(const QAbstractItemView* view,
                                              const QList<QPair<int, int>>& channels)
{
    QModelIndexList indexes;
    for (const auto& ch : channels)
    {
        indexes << FindNode(view->model(), NODE_CHANNEL, ch.first, ch.second);
    }
    return std::unique_ptr<QMimeData>(view->model()->mimeData(indexes));
}

// Answers every question with `answer`, noting its text key in `asked`; both outlive the hook.
inline void RecordQuestions(QStringList& asked, const int& answer)
{
    UiSeams::SetAskHook(
        [&asked, &answer](const UiSeams::Question& q)
        {
            asked << q.textKey;
            return answer;
        });
}

// Takes every record the pages posted to the UI queue.
inline QList<AppMessage> TakePosted()
{
    QList<AppMessage> out;
    AppMessage msg;
    while (CAppContext::GetInstance()->TakeFirstMessage(msg) == 0)
    {
        out << msg;
    }
    return out;
}

inline QString TextOf(const AppMessage& msg)
{
    return TextOfField(msg.szText1, sizeof msg.szText1);
}

// A path the store cannot write: a folder stands where the file would go.
inline bool BlockFile(const QString& path)
{
    QFile::remove(path);
    return QDir().mkpath(path);
}
} // namespace PlanTest
