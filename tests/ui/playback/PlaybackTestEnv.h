// Helpers of the playback page's widget tests: a data store loaded from a small fixture, the
// playback handle's requests caught instead of posted, questions answered and noted, and found
// record files made to measure.
#pragma once

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CPlaybackHandle.h"
#include "media/CPlaybackRegistry.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreEdits.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/RecordSearchTree.h"

#include <QCheckBox>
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

// ---- items made when opened -----------------------------------------------------------------------

// The rows of an opening test: the item opened (a group or a device, by id), the children it has
// before and after, and the texts of those after, in order.
inline void AddOpeningRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<long>("id");
    QTest::addColumn<int>("before");
    QTest::addColumn<QStringList>("after");
    const QString ch = Tr(QStringLiteral("Playback.Channel"));
    QTest::newRow("group with a sub-group, then devices")
        << RecordSearchTree::kGroupKind << 2L << 1
        << QStringList{QStringLiteral("Sub A1"), QStringLiteral("Door"), QStringLiteral("10.0.0.7")};
    QTest::newRow("group with one device")
        << RecordSearchTree::kGroupKind << 4L << 0 << QStringList{QStringLiteral("Yard")};
    QTest::newRow("device") << RecordSearchTree::kDeviceKind << 9L << 0 << QStringList{ch + "1", ch + "2"};
}

// Texts of the item's children, in order.
inline QStringList ChildTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
    {
        texts << item->child(i)->text(0);
    }
    return texts;
}

// Opens every item of the tree, as an operator who opens everything would: what an opened item
// makes (once the view has taken the opening in) is opened in turn.
inline void OpenAll(QTreeWidget* tree)
{
    for (bool opened = true; opened;)
    {
        opened = false;
        const std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* item)
        {
            if (!item->isExpanded() && RecordSearchTree::ShowsExpandMark(item))
            {
                item->setExpanded(true);
                opened = true;
            }
            for (int i = 0; i < item->childCount(); ++i)
            {
                open(item->child(i));
            }
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
        {
            open(tree->topLevelItem(i));
        }
        QCoreApplication::sendPostedEvents();
    }
}

// Everything an item shows and carries, with all below it: texts of every column, item type, the
// three roles, whether it has an icon and an expand mark, the check box of column 1 and whether it
// is the tree's current item.
inline QString Dump(QTreeWidget* tree, const QTreeWidgetItem* item, const QString& indent = {})
{
    QStringList texts;
    for (int c = 0; c < tree->columnCount(); ++c)
    {
        texts << item->text(c);
    }
    const auto* box = tree->columnCount() > 1
                          ? qobject_cast<QCheckBox*>(tree->itemWidget(const_cast<QTreeWidgetItem*>(item), 1))
                          : nullptr;
    const QStringList fields{
        indent + texts.join(QLatin1Char('/')),
        QStringLiteral("type %1").arg(item->type()),
        QStringLiteral("roles ") + item->data(0, RecordSearchTree::kIdRole).toString() + QLatin1Char(' ') +
            item->data(0, RecordSearchTree::kDeviceRole).toString() + QLatin1Char(' ') +
            item->data(0, RecordSearchTree::kKindRole).toString(),
        QStringLiteral("icon %1 mark %2")
            .arg(!item->icon(0).isNull())
            .arg(RecordSearchTree::ShowsExpandMark(item)),
        QStringLiteral("box ") +
            (box ? (box->isChecked() ? QStringLiteral("on") : QStringLiteral("off")) : QStringLiteral("-")),
        tree->currentItem() == item ? QStringLiteral("current") : QString()};
    QString line = fields.join(QLatin1Char('|')) + QLatin1Char('\n');
    for (int i = 0; i < item->childCount(); ++i)
    {
        line += Dump(tree, item->child(i), indent + QStringLiteral("  "));
    }
    return line;
}

inline QString Dump(QTreeWidget* tree)
{
    QString all;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        all += Dump(tree, tree->topLevelItem(i));
    }
    return all;
}

// Opens the item of the test row (a group's item, or a device's item made by opening its group): it
// shows its expand mark before its children exist, and opening makes them, in order, each device
// among them in the index. Returns the opened item.
template <typename Panel> QTreeWidgetItem* OpenRowItem(Panel& panel)
{
    QFETCH(int, kind);
    QFETCH(long, id);
    QFETCH(int, before);
    QFETCH(QStringList, after);
    const bool group = kind == RecordSearchTree::kGroupKind;
    if (!group)
    {
        long filed = -1;
        EditDevice(int(id), [&filed](DEVICE_INFO& d) { filed = d.OrgID; });
        if (QTreeWidgetItem* holder = panel.Items().Group(filed))
        {
            panel.m_deviceTree->expandItem(holder);
            QCoreApplication::sendPostedEvents();
        }
    }
    QTreeWidgetItem* item = group ? panel.Items().Group(id) : panel.Items().Device(id);
    [&]
    {
        QVERIFY(item);
        QCOMPARE(panel.Items().DeviceCount(), group ? 0 : 1);
        QVERIFY(RecordSearchTree::ShowsExpandMark(item));
        QCOMPARE(item->childCount(), before);
    }();
    if (QTest::currentTestFailed())
    {
        return nullptr;
    }
    panel.m_deviceTree->expandItem(item);
    [&] { QCOMPARE(item->childCount(), before); }(); // the view takes the opening in first
    QCoreApplication::sendPostedEvents();
    [&]
    {
        QCOMPARE(ChildTexts(item), after);
        QVERIFY(RecordSearchTree::ShowsExpandMark(item));
        for (int i = 0; i < item->childCount(); ++i)
        {
            QTreeWidgetItem* child = item->child(i);
            if (RecordSearchTree::Kind(child) == RecordSearchTree::kDeviceKind)
            {
                QCOMPARE(panel.Items().Device(RecordSearchTree::Id(child)), child);
                QVERIFY2(RecordSearchTree::ShowsExpandMark(child) && child->childCount() == 0,
                         "a device made with its group waits to be opened for its channels");
            }
        }
    }();
    return QTest::currentTestFailed() ? nullptr : item;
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
    // As the change left it, with most items not made yet: the index alone holds what exists.
    const QString lazily = IndexAgainstWalk(
        panel->m_deviceTree, panel->Items(),
        [&](long id, long group) { return RecordSearchTree::FindDeviceItem(panel->Items(), id, group); },
        probes);
    [&] { QVERIFY2(lazily.isEmpty(), qPrintable(QStringLiteral("before opening: ") + lazily)); }();
    OpenAll(panel->m_deviceTree);
    const QString opened = IndexAgainstWalk(
        panel->m_deviceTree, panel->Items(),
        [&](long id, long group) { return panel->FindDeviceItem(id, group); }, probes);
    [&] { QVERIFY2(opened.isEmpty(), qPrintable(QStringLiteral("all opened: ") + opened)); }();
    return panel;
}

// The changes that reach a panel's tree, made on the store and told to a panel as the playback
// window tells it; the same-tree tests make each of them on a panel whose items are all made and on
// one whose items are not, then compare the two once both are opened.
enum TreeChange
{
    DeviceOnline,         // a new device in a group that has devices
    DeviceOnlineNewGroup, // a new device in a group the tree does not show yet
    AnnouncedAgain,
    DeviceOffline,
    OfflineAndOnline, // back at its place in its group
    DeviceDeleted,    // the only device of its group: the group goes with it
    DeviceRenamed,
    DeviceMoved,
    GroupRenamed,
    GroupDeleted,
    ChannelNamesOnline,  // names stored at a new login, then online again
    ChannelNamesUpdated, // names and channel count stored, the device updated
    ChannelChecked,      // device record page: a channel checked
    ChannelSearched,     // device record page: a search shows its first channel as current
};

inline void AddTreeChangeRow(const char* name, TreeChange change)
{
    QTest::newRow(name) << int(change);
}

inline void AddSameTreeRows(const QList<TreeChange>& extra)
{
    QTest::addColumn<int>("change");
    AddTreeChangeRow("device online", DeviceOnline);
    AddTreeChangeRow("device online in a new group", DeviceOnlineNewGroup);
    AddTreeChangeRow("device announced again", AnnouncedAgain);
    AddTreeChangeRow("device offline", DeviceOffline);
    AddTreeChangeRow("device offline and online again", OfflineAndOnline);
    AddTreeChangeRow("device deleted with its group", DeviceDeleted);
    AddTreeChangeRow("device renamed", DeviceRenamed);
    AddTreeChangeRow("device moved", DeviceMoved);
    AddTreeChangeRow("group renamed", GroupRenamed);
    AddTreeChangeRow("group deleted", GroupDeleted);
    AddTreeChangeRow("channel names at a new login", ChannelNamesOnline);
    for (TreeChange change : extra)
    {
        AddTreeChangeRow(change == ChannelNamesUpdated ? "channel names and count updated"
                         : change == ChannelChecked    ? "channel checked"
                                                       : "channel searched",
                         change);
    }
}

// Makes the change on the store and tells each panel; panelOnly(panel, change) makes what only a
// panel of its kind does.
template <typename Panel>
void ApplyTreeChange(int change, const QList<Panel*>& panels,
                     const std::function<void(Panel&, int)>& panelOnly = {})
{
    CDataCenter* data = CDataCenter::GetInstance();
    const auto each = [&](const std::function<void(Panel&)>& tell)
    {
        for (Panel* panel : panels)
        {
            tell(*panel);
        }
    };
    switch (change)
    {
    case DeviceOnline:
    case DeviceOnlineNewGroup:
    {
        const int id = AddStoreDevice(QStringLiteral("Porch"), change == DeviceOnline ? 2 : 11, 3);
        each([id](Panel& p) { p.InsertDevice(id); });
        break;
    }
    case AnnouncedAgain:
        each([](Panel& p) { p.InsertDevice(5); });
        break;
    case DeviceOffline:
        each([](Panel& p) { p.RemoveDevice(5, 2); });
        break;
    case OfflineAndOnline:
        each(
            [](Panel& p)
            {
                p.RemoveDevice(5, 2);
                p.InsertDevice(5);
            });
        break;
    case DeviceDeleted:
        data->RemoveDevice(6);
        each([](Panel& p) { p.RemoveDevice(6, 4); });
        break;
    case DeviceRenamed:
        EditDevice(5, [](DEVICE_INFO& d)
                   { CopyTextField(d.DevName, sizeof d.DevName, QStringLiteral("Front")); });
        each([](Panel& p) { p.UpdateDevice(5); });
        break;
    case DeviceMoved:
        EditDevice(5, [](DEVICE_INFO& d) { d.OrgID = 4; });
        each([](Panel& p) { p.UpdateDevice(5); });
        break;
    case GroupRenamed:
    {
        GroupInfo group;
        data->GetGroup(2, group);
        CopyTextField(group.Name, sizeof group.Name, QStringLiteral("Area B"));
        data->UpdateGroup(group);
        each([](Panel& p) { p.UpdateGroupName(2); });
        break;
    }
    case GroupDeleted:
    {
        QList<GroupDeviceEntry> devices;
        data->GroupDevicesRecursive(2, devices);
        data->DeleteGroup(2, true);
        for (const GroupDeviceEntry& entry : devices)
        {
            each([&entry](Panel& p) { p.RemoveDevice(entry.DevID, entry.GroupID); });
        }
        break;
    }
    case ChannelNamesOnline:
    case ChannelNamesUpdated:
    {
        RZ_CHANNELNAME_CFG names;
        std::memset(&names, 0, sizeof names);
        CopyTextField(names.entries[1].name, sizeof names.entries[1].name, QStringLiteral("Gate"));
        data->SetChannelConfig(9, &names);
        if (change == ChannelNamesOnline)
        {
            each(
                [](Panel& p)
                {
                    p.RemoveDevice(9, 11);
                    p.InsertDevice(9);
                });
            break;
        }
        EditDevice(9, [](DEVICE_INFO& d) { d.TotalChannel = 3; });
        each([](Panel& p) { p.UpdateDevice(9); });
        break;
    }
    default:
        if (panelOnly)
        {
            each([&](Panel& p) { panelOnly(p, change); });
        }
        break;
    }
}

// Makes the change of the test row on two panels built by make, one opened wholly before the change
// and one not opened at all, then opens both: they must show the same tree, and each index must
// agree with a walk of its tree.
template <typename Panel>
void SameTreeMadeBeforeOrAfter(const QTemporaryDir& dir, const std::function<std::unique_ptr<Panel>()>& make,
                               const std::function<void(Panel&, int)>& panelOnly = {},
                               const std::function<void(Panel&)>& check = {})
{
    QFETCH(int, change);
    CDataCenter::ReleaseInstance();
    QVERIFY(LoadStore(dir));
    std::unique_ptr<Panel> before = make();
    std::unique_ptr<Panel> after = make();
    OpenAll(before->m_deviceTree);
    const QString unchanged = Dump(before->m_deviceTree);
    ApplyTreeChange<Panel>(change, {before.get(), after.get()}, panelOnly);
    OpenAll(before->m_deviceTree);
    OpenAll(after->m_deviceTree);
    const QString made = Dump(before->m_deviceTree);
    QCOMPARE(Dump(after->m_deviceTree), made);
    if (change == OfflineAndOnline)
    {
        QCOMPARE(made, unchanged); // back at its place
    }
    else if (change != AnnouncedAgain)
    {
        QVERIFY2(made != unchanged, "the change shows in the tree");
    }
    for (Panel* panel : {before.get(), after.get()})
    {
        const QString wrong = IndexAgainstWalk(
            panel->m_deviceTree, panel->Items(),
            [&](long id, long group) { return panel->FindDeviceItem(id, group); }, {5, 6, 7, 9, 30, 31});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        if (check)
        {
            check(*panel);
        }
    }
}

} // namespace PlaybackTest
