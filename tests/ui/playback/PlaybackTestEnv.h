// Helpers of the playback page's widget tests: a data store loaded from a small fixture, the
// playback handle's requests caught instead of posted, questions answered and noted, and found
// record files made to measure.
#pragma once

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CPlaybackHandle.h"
#include "media/CPlaybackRegistry.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreEdits.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/RecordSearchTree.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <memory>

namespace PlaybackTest
{
using FixtureTree::CopyTree;

inline bool KeepDownloadsIn(const QTemporaryDir& dir)
{
    CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath =
        dir.filePath(QStringLiteral("downloads"));
    return true;
}

// The fixture users folder loaded as "admin"; downloads go below the temporary folder.
inline bool LoadStore(const QTemporaryDir& dir)
{
    return StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/playback/users"), dir.path()) &&
           KeepDownloadsIn(dir);
}

// A new login on the folder LoadStore filled, as after a log-out: the store read again from its files.
inline bool LogInAgain(const QTemporaryDir& dir)
{
    CDataCenter::ReleaseInstance();
    return StoreFixture::LogIn(dir.path()) && KeepDownloadsIn(dir);
}

// Changes a field of the stored device record.
template <typename F> void EditDevice(int id, F change)
{
    if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id))
    {
        change(*dev);
        dev->Release();
    }
}

inline void SetOnline(int id, bool online)
{
    EditDevice(id, [online](DEVICE_INFO& d) { d.LoginHandle = online ? 100 + d.ID : 0; });
}

inline void ResetPanes()
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int i = 0; i < CAppContext::kPlaybackPaneCount; ++i)
    {
        context->PlaybackPane(i)->Reset();
    }
    context->m_activePlaybackPane = 0;
    context->m_talkDevice = 0;
}

// What the playback handle would have posted, kept in order; questions answered with OK.
struct Catcher
{
    QList<AppMessage> posted;
    QStringList asked;
    QStringList informed; // the notices among them that tell of a success
    QMutex mutex;         // the handle may post from the test's worker thread

    Catcher()
    {
        CPlaybackHandle::GetInstance()->SetPoster(
            [this](AppMessage& m)
            {
                QMutexLocker lock(&mutex);
                m.nSeq = int(posted.size()) + 1;
                posted << m;
            });
        UiSeams::SetAskHook(
            [this](const UiSeams::Question& q)
            {
                asked << q.textKey;
                if (q.information)
                {
                    informed << q.textKey;
                }
                return 1;
            });
    }
    ~Catcher()
    {
        CPlaybackHandle::GetInstance()->SetPoster({});
        UiSeams::ResetHooks();
    }
    QList<AppMessage> Of(int code)
    {
        QMutexLocker lock(&mutex);
        QList<AppMessage> out;
        for (const AppMessage& m : posted)
        {
            if (m.nCode == code)
            {
                out << m;
            }
        }
        return out;
    }
    void Clear()
    {
        QMutexLocker lock(&mutex);
        posted.clear();
        asked.clear();
        informed.clear();
    }
};

inline Record_File_Info File(int devId, int channel, const QDateTime& start, int seconds, int type,
                             bool picture = false)
{
    Record_File_Info f;
    std::memset(&f, 0, sizeof f);
    f.deviceId = devId;
    f.channel = quint8(channel);
    f.recordType = quint8(type);
    f.picture = picture ? 1 : 0;
    f.startTime = qint32(start.toSecsSinceEpoch());
    f.endTime = f.startTime + seconds;
    f.fileSize = seconds * 1000;
    std::snprintf(f.fileName, sizeof f.fileName, "ch%02d_%d.h264", channel + 1, f.startTime);
    return f;
}

inline RZ_Record_Result_Info Result(const QVector<Record_File_Info>& files)
{
    RZ_Record_Result_Info r;
    r.entries = files;
    r.totalCount = int(files.size());
    r.batchCount = int(files.size());
    return r;
}

inline AppMessage Answer(const AppMessage& request, int result)
{
    AppMessage a = request;
    a.nKind = MSG_KIND_RESPONSE;
    a.nResult = result;
    return a;
}

inline AppMessage Event(int kind, int type, int playId, int value)
{
    AppMessage e;
    e.nCode = UI_PLAYBACK_EVENT;
    e.nKind = MSG_KIND_NOTIFY;
    e.nParam1 = kind;
    e.nParam2 = type;
    e.nDeviceId = playId;
    e.nParam7 = value;
    return e;
}
// Changes the store the way the device page does, and names a video group's first entry: what the
// tree index tests make happen before they compare a panel's index with a walk of its tree.
inline int AddStoreDevice(const QString& name, int group, int channels)
{
    DEVICE_INFO dev;
    CopyTextField(dev.DevName, sizeof dev.DevName, name);
    CopyTextField(dev.Adress, sizeof dev.Adress, QStringLiteral("10.0.1.1"));
    dev.Port = 8000;
    dev.OrgID = group;
    dev.DevFac = 1;
    dev.TotalChannel = channels;
    return CDataCenter::GetInstance()->AddDevice(&dev, 0);
}

inline bool AddVideoGroupEntry(int devId)
{
    GroupInfo group;
    CopyTextField(group.Name, sizeof group.Name, QStringLiteral("Wall"));
    group.Type = 1;
    CDataCenter* data = CDataCenter::GetInstance();
    const int id = data->AddGroup(group);
    Video_Channel entry;
    entry.DevID = devId;
    entry.GroupID = id;
    return id > 0 && data->AddVideoGroupChannel(entry) >= 0;
}

// Every group and device item of a tree, found by walking all of it.
struct WalkedTree
{
    QHash<long, QTreeWidgetItem*> groups;
    QHash<long, QTreeWidgetItem*> devices;
    QStringList twice; // ids met a second time
};

inline void WalkItem(QTreeWidgetItem* item, WalkedTree& out)
{
    const int kind = RecordSearchTree::Kind(item);
    QHash<long, QTreeWidgetItem*>* map = kind == RecordSearchTree::kGroupKind    ? &out.groups
                                         : kind == RecordSearchTree::kDeviceKind ? &out.devices
                                                                                 : nullptr;
    if (map)
    {
        const long id = RecordSearchTree::Id(item);
        if (map->contains(id))
        {
            out.twice << QStringLiteral("%1 %2").arg(kind).arg(id);
        }
        map->insert(id, item);
    }
    for (int i = 0; i < item->childCount(); ++i)
    {
        WalkItem(item->child(i), out);
    }
}

// Empty when the index gives, for every id the walk meets and every probed id, the item the walk
// finds, and when a device's lookup under the group the store files it in agrees with the walk;
// otherwise what differs.
inline QString IndexAgainstWalk(QTreeWidget* tree, const RecordSearchTree::ItemIndex& index,
                                const std::function<QTreeWidgetItem*(long, long)>& findDevice,
                                const QList<long>& probes)
{
    WalkedTree walked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        WalkItem(tree->topLevelItem(i), walked);
    }
    QStringList wrong = walked.twice;
    if (index.GroupCount() != walked.groups.size() || index.DeviceCount() != walked.devices.size())
    {
        wrong << QStringLiteral("index holds %1 groups and %2 devices, the tree %3 and %4")
                     .arg(index.GroupCount())
                     .arg(index.DeviceCount())
                     .arg(walked.groups.size())
                     .arg(walked.devices.size());
    }
    QList<long> ids = probes;
    ids << walked.groups.keys() << walked.devices.keys();
    for (long id : ids)
    {
        if (index.Group(id) != walked.groups.value(id))
        {
            wrong << QStringLiteral("group %1").arg(id);
        }
        if (index.Device(id) != walked.devices.value(id))
        {
            wrong << QStringLiteral("device %1").arg(id);
        }
        long group = -1;
        if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(int(id)))
        {
            group = dev->OrgID;
            dev->Release();
        }
        QTreeWidgetItem* device = walked.devices.value(id);
        QTreeWidgetItem* underGroup =
            device && device->parent() && device->parent() == walked.groups.value(group) ? device : nullptr;
        if (findDevice(id, group) != underGroup)
        {
            wrong << QStringLiteral("device %1 under group %2").arg(id).arg(group);
        }
    }
    return wrong.join(QStringLiteral(", "));
}

// The changes after which a panel's index is compared with a walk of its tree: none (the panel as
// built), then each change of the site every device list follows.
constexpr int NoChange = -1;

inline void AddTreeChangeRows()
{
    QTest::addColumn<int>("change");
    QTest::newRow("built") << NoChange;
    for (StoreEdits::Step step : StoreEdits::AllSteps())
    {
        QTest::newRow(StoreEdits::StepName(step)) << int(step);
    }
}
// Loads a store of its own into dir (the changes stay out of the other tests), makes the change of
// the test row on it and tells the panel as the playback window would (make builds a panel, again
// after a new login), then compares the panel's index with a walk of its tree. Returns the panel
// for the checks of its own kind.
template <typename Panel>
std::unique_ptr<Panel> ChangeAndCompare(const QTemporaryDir& dir,
                                        const std::function<std::unique_ptr<Panel>()>& make)
{
    QFETCH(int, change);
    CDataCenter::ReleaseInstance();
    [&] { QVERIFY(LoadStore(dir)); }();
    std::unique_ptr<Panel> panel = make();
    QList<long> probes{0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21};
    switch (change)
    {
    case NoChange:
        break;
    case StoreEdits::AddDevice:
    {
        const int id = AddStoreDevice(QStringLiteral("Porch"), 4, 3);
        probes << id;
        panel->InsertDevice(id);
        [&] { QVERIFY(panel->FindDeviceItem(id, 4)); }();
        break;
    }
    case StoreEdits::DeleteDevice:
        CDataCenter::GetInstance()->RemoveDevice(6);
        panel->RemoveDevice(6, 4);
        [&] { QVERIFY2(!panel->Items().Group(4), "the emptied group goes with the device"); }();
        break;
    case StoreEdits::RenameDevice:
        EditDevice(5, [](DEVICE_INFO& d)
                   { CopyTextField(d.DevName, sizeof d.DevName, QStringLiteral("Front")); });
        panel->UpdateDevice(5);
        [&] { QCOMPARE(panel->FindDeviceItem(5, 2)->text(0), QStringLiteral("Front")); }();
        break;
    case StoreEdits::MoveDevice:
        EditDevice(6, [](DEVICE_INFO& d) { d.OrgID = 11; });
        panel->UpdateDevice(6);
        [&]
        {
            QVERIFY(panel->FindDeviceItem(6, 11));
            QVERIFY2(!panel->Items().Group(4), "the emptied group goes with the device's old place");
        }();
        break;
    case StoreEdits::VideoGroupEntry:
        [&] { QVERIFY(AddVideoGroupEntry(5)); }();
        break;
    case StoreEdits::Rebuild:
        panel.reset();
        [&] { QVERIFY(LogInAgain(dir)); }();
        panel = make();
        break;
    }
    const QString wrong = IndexAgainstWalk(
        panel->m_deviceTree, panel->Items(),
        [&](long id, long group) { return panel->FindDeviceItem(id, group); }, probes);
    [&] { QVERIFY2(wrong.isEmpty(), qPrintable(wrong)); }();
    return panel;
}
} // namespace PlaybackTest
