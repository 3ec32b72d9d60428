// Every tree that lists the site, filled as views open it, against the same tree with every item
// made: for each search text, and after a device is added, deleted, renamed or moved while the text
// is typed, the rows shown and their expand marks, round after round of an operator opening every
// row that shows one, are those of the whole tree, as the view answers them and as it paints them
// (the playback panels' trees, which have no search box, without a text). After a move, and after
// the first device of the first group is deleted, they are also those of the tree built afresh
// once the store saved its file and read it again, as at the next start.
// The site is bench_site's at a small scale: cameras named "Camera NNNN" in groups "Area N", some
// in sub-groups, a group holding only a sub-group, devices without channels, decoders, a device
// shown by its address, a stored channel name and a video group.
#include "tests/common/StoreEdits.h"
#include "tests/ui/liveview/LiveTestEnv.h"

#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "ui/settings/CUserDeviceModel.h"
#include "widgets/CMyFilterTreeView.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace LiveTest;

namespace
{
enum Page
{
    ProcessWideList, // monitoring plans, storage plan, alarm linkage
    EMapList,        // e-map editor: list mode 15
    WallDecoders,    // TV wall: list mode 2
    WallCameras,     // TV wall: list mode 5
    UserDevices,     // users page
    LiveTree,        // live view, every device online
    DeviceRecords,   // playback: device records, every device online
    LocalRecords,    // playback: local records
};

enum Change
{
    NoChange,
    AddDevice,    // "Camera 2999 annex" into Area 0
    DeleteDevice, // "Camera 2999" out of Area 30
    DeleteFirst,  // "Camera 0000", the first device of Area 0, the first group
    RenameDevice, // a camera of Area 10 becomes "Camera 2999 b"
    MoveDevice,   // "Camera 2999" to Area 4
};

constexpr int kDevices = 28;
constexpr int kFirstDevice = 200;
constexpr qint32 kCamera0000 = kFirstDevice;
constexpr qint32 kCamera2999 = kFirstDevice + 9;
constexpr qint32 kRenamed = kFirstDevice + 2;
constexpr qint32 kNamedChannels = kFirstDevice + 3;

int GroupOf(int d)
{
    static const int groups[] = {100, 101, 110, 111, 102, 130, 104};
    return d == 9 ? 130 : groups[d % 7];
}

QByteArray DeviceName(int d)
{
    if (d == 0)
        return "Camera 0000";
    if (d == 9)
        return "Camera 2999";
    if (d == 5)
        return ""; // shown by its address
    return "Camera " + QByteArray::number(d * 113 % 3000).rightJustified(4, '0');
}

QByteArray SiteFile()
{
    QByteArray devices;
    for (int d = 0; d < kDevices; ++d)
    {
        devices += "<Device ID=\"" + QByteArray::number(kFirstDevice + d) +
                   "\" bIp=\"0\" MAC=\"\" DevName=\"" + DeviceName(d) + "\" Adress=\"10.0.1." +
                   QByteArray::number(d) +
                   "\" Port=\"8000\" UserName=\"admin\" PassWord=\"x\" TotalChannel=\"" +
                   QByteArray::number(d % 5) + "\" DigitChannel=\"0\" AlarmChannel=\"" +
                   QByteArray::number(d % 3) + "\" DevFac=\"1\" DevType=\"" +
                   QByteArray(d % 6 == 1   ? "4"
                              : d % 6 == 4 ? "2"
                                           : "1") +
                   "\" OrgID=\"" + QByteArray::number(GroupOf(d)) + "\" />\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"400\" />\n<OrgInfo>\n"
           "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\">\n"
           "  <Org ID=\"100\" OrgID=\"0\" OrgName=\"Area 0\" OrgType=\"0\" />\n"
           "  <Org ID=\"101\" OrgID=\"0\" OrgName=\"Area 1\" OrgType=\"0\">\n"
           "    <Org ID=\"110\" OrgID=\"101\" OrgName=\"Area 10\" OrgType=\"0\" />\n"
           "    <Org ID=\"111\" OrgID=\"101\" OrgName=\"Area 11\" OrgType=\"0\" />\n"
           "  </Org>\n"
           "  <Org ID=\"102\" OrgID=\"0\" OrgName=\"Area 2\" OrgType=\"0\" />\n"
           "  <Org ID=\"103\" OrgID=\"0\" OrgName=\"Area 3\" OrgType=\"0\">\n"
           "    <Org ID=\"130\" OrgID=\"103\" OrgName=\"Area 30\" OrgType=\"0\" />\n"
           "  </Org>\n"
           "  <Org ID=\"104\" OrgID=\"0\" OrgName=\"Area 4\" OrgType=\"0\" />\n"
           "  <Org ID=\"3\" OrgID=\"0\" OrgName=\"Entrances\" OrgType=\"1\" />\n"
           "</Org>\n</OrgInfo>\n<DeviceInfo>\n" +
           devices +
           "</DeviceInfo>\n<VideoChannelInfo>\n"
           "<Video ID=\"201\" ChannelNo=\"0\" OrgID=\"3\" />\n"
           "</VideoChannelInfo>\n";
}

// A channel name the device told: the store keeps it while it runs.
bool NameChannels()
{
    RZ_CHANNELNAME_CFG names{};
    CopyTextField(names.entries[0].name, QStringLiteral("Gate east"));
    return CDataCenter::GetInstance()->SetChannelConfig(kNamedChannels, &names) == 0;
}

// The site as the store loads it afresh, in the users folder of the fixture copied into dir.
bool LoadSite(const QTemporaryDir& dir)
{
    CDataCenter* data = CDataCenter::GetInstance();
    // What a change left unsaved is written before the file is replaced, not after.
    data->UnloadAll();
    QFile file(dir.filePath(QStringLiteral("admin/data.xml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(SiteFile()) < 0)
        return false;
    file.close();
    return StoreFixture::LogIn(dir.path()) && NameChannels();
}

// One page's tree as an operator meets it, and as the main window tells it of the store's changes.
class Subject
{
public:
    virtual ~Subject() = default;
    virtual QWidget* Top() = 0;
    virtual QTreeView* View() = 0;
    virtual void Search(const QString& text)
    {
        static_cast<CMyFilterTreeView*>(View())->searchEdit()->setText(text);
    }
    // Every item the tree lists, made.
    virtual void MakeAll() = 0;
    virtual void Added(qint32 id) = 0;
    // Told after the store removed the device.
    virtual void Deleted(qint32 id, qint32 group) = 0;
    virtual void Updated(qint32 id) = 0;
};

// A device list model in the filtered view the pages show it in.
template <class Model> class ModelSubject : public Subject
{
public:
    explicit ModelSubject(Model* model) : m_model(model) { m_view.setModel(model); }
    QWidget* Top() override { return &m_view; }
    QTreeView* View() override { return &m_view; }
    void MakeAll() override { Fill(m_model->invisibleRootItem()); }
    void Added(qint32 id) override { m_model->slot_AddDevice(id); }
    void Deleted(qint32 id, qint32 group) override { m_model->slot_DelDevice(id, group); }
    void Updated(qint32 id) override { m_model->slot_UpDateDevice(id); }

protected:
    void Fill(QStandardItem* item)
    {
        m_model->Fill(item);
        for (int row = 0; row < item->rowCount(); ++row)
            Fill(item->child(row));
    }
    Model* m_model;
    CMyFilterTreeView m_view;
};

class ListSubject : public ModelSubject<CDeviceListModelBase>
{
public:
    explicit ListSubject(std::unique_ptr<CDeviceListModelBase> model)
        : ModelSubject(model.get()), m_owned(std::move(model))
    {
    }
    ~ListSubject() override { m_view.setModel(nullptr); }

private:
    std::unique_ptr<CDeviceListModelBase> m_owned;
};

class UsersSubject : public ModelSubject<CUserDeviceModel>
{
public:
    UsersSubject() : ModelSubject(CUserDeviceModel::GetInstance()) {}
    ~UsersSubject() override
    {
        m_view.setModel(nullptr);
        CUserDeviceModel::ReleaseInstance();
    }
};

class LiveSubject : public Subject
{
public:
    LiveSubject()
    {
        for (int d = 0; d < kDevices; ++d)
        {
            CDataCenter::GetInstance()->SetDeviceStatus(kFirstDevice + d, 2);
            AppMessage online;
            online.nCode = UI_DEVICE_STATE;
            online.nKind = MSG_KIND_NOTIFY;
            online.nDeviceId = kFirstDevice + d;
            m_tree.OnDeviceState(online);
        }
        QCoreApplication::sendPostedEvents();
    }
    QWidget* Top() override { return &m_tree; }
    QTreeView* View() override { return m_tree.view(); }
    void MakeAll() override
    {
        for (qint32 id : CDataCenter::GetInstance()->DeviceIds())
            m_tree.MakeChannelItems(m_tree.DeviceItem(id));
    }
    void Added(qint32 id) override { m_tree.slot_AddDevice(id); }
    void Deleted(qint32 id, qint32) override { m_tree.slot_DeleteDevTreeItem(m_gone.value(id), true); }
    void Updated(qint32 id) override { m_tree.slot_UpdateDevice(id); }
    // The main window hands over the item the record linked to, taken before the store let it go.
    void Deleting(qint32 id) { m_gone.insert(id, m_tree.DeviceItem(id)); }

private:
    CDeviceTreeWidget m_tree;
    QHash<qint32, QTreeWidgetItem*> m_gone;
};

template <class Panel> class RecordSubject : public Subject
{
public:
    RecordSubject()
    {
        m_panel.show(); // the local panel is filled when first shown
        if constexpr (std::is_same_v<Panel, CDevRecordSearchWidget>)
        {
            for (qint32 id : CDataCenter::GetInstance()->DeviceIds())
                m_panel.InsertDevice(id);
        }
    }
    QWidget* Top() override { return &m_panel; }
    QTreeView* View() override { return m_panel.m_deviceTree; }
    void Search(const QString&) override {}
    void MakeAll() override
    {
        for (qint32 id : CDataCenter::GetInstance()->DeviceIds())
            m_panel.FindDeviceItem(id, -1);
    }
    void Added(qint32 id) override { m_panel.InsertDevice(id); }
    void Deleted(qint32 id, qint32 group) override { m_panel.RemoveDevice(id, group); }
    void Updated(qint32 id) override { m_panel.UpdateDevice(id); }

private:
    Panel m_panel;
};

std::unique_ptr<Subject> NewSubject(int page)
{
    switch (page)
    {
    case ProcessWideList:
        return std::make_unique<ListSubject>(std::make_unique<CMyDeviceListModel>());
    case EMapList:
        return std::make_unique<ListSubject>(std::make_unique<CMyDeviceListModeModel>(15));
    case WallDecoders:
        return std::make_unique<ListSubject>(std::make_unique<CMyDeviceListModeModel>(2));
    case WallCameras:
        return std::make_unique<ListSubject>(std::make_unique<CMyDeviceListModeModel>(5));
    case UserDevices:
        return std::make_unique<UsersSubject>();
    case LiveTree:
        return std::make_unique<LiveSubject>();
    case DeviceRecords:
        return std::make_unique<RecordSubject<CDevRecordSearchWidget>>();
    case LocalRecords:
        return std::make_unique<RecordSubject<CLocalRecordSearchWidget>>();
    }
    return nullptr;
}

// Deletes the device from the store and tells the trees, as the main window does.
bool Delete(qint32 id, qint32 group, const QList<Subject*>& subjects)
{
    for (Subject* subject : subjects)
    {
        if (auto* live = dynamic_cast<LiveSubject*>(subject))
            live->Deleting(id);
    }
    if (!StoreEdits::Remove(id))
        return false;
    for (Subject* subject : subjects)
        subject->Deleted(id, group);
    return true;
}

// Makes the change in the store, written to its file as the device page writes it, and tells the
// trees, as the main window tells them.
bool Apply(int change, const QList<Subject*>& subjects)
{
    switch (change)
    {
    case NoChange:
        return true;
    case AddDevice:
    {
        const qint32 id = StoreEdits::Add(100, "10.0.2.1", 3, 0);
        if (!StoreEdits::Rename(id, "Camera 2999 annex"))
            return false;
        for (Subject* subject : subjects)
            subject->Added(id);
        return true;
    }
    case DeleteDevice:
        return Delete(kCamera2999, 130, subjects);
    case DeleteFirst:
        return Delete(kCamera0000, 100, subjects);
    case RenameDevice:
        if (!StoreEdits::Rename(kRenamed, "Camera 2999 b"))
            return false;
        for (Subject* subject : subjects)
            subject->Updated(kRenamed);
        return true;
    case MoveDevice:
        if (!StoreEdits::Move(kCamera2999, 104))
            return false;
        for (Subject* subject : subjects)
            subject->Updated(kCamera2999);
        return true;
    }
    return false;
}

// The rows the view shows, indented by depth, each with its expand mark: "+" on a closed row that
// can be opened, "-" on an open row with rows below it.
void ShownRows(QTreeView* view, const QModelIndex& parent, int depth, QStringList& out)
{
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row)
    {
        const QModelIndex index = model->index(row, 0, parent);
        const bool open = view->isExpanded(index);
        const bool mark = open ? model->rowCount(index) > 0 : model->hasChildren(index);
        out << QString(depth * 2, QLatin1Char(' ')) + index.data().toString() +
                   (mark ? (open ? QStringLiteral(" -") : QStringLiteral(" +")) : QString());
        if (open)
            ShownRows(view, index, depth + 1, out);
    }
}

// Opens every closed row the view shows with an expand mark, as an operator clicking each would;
// false when there was none.
bool OpenMarkedRows(QTreeView* view)
{
    QList<QPersistentModelIndex> marked;
    const std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent)
    {
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(parent); ++row)
        {
            const QModelIndex index = model->index(row, 0, parent);
            if (view->isExpanded(index))
                collect(index);
            else if (model->hasChildren(index))
                marked << index;
        }
    };
    collect(QModelIndex());
    for (const QPersistentModelIndex& index : std::as_const(marked))
        view->expand(index);
    QCoreApplication::sendPostedEvents(); // the panels' trees make an opened item's rows then
    return !marked.isEmpty();
}

// What the operator sees of a tree: the rows and marks as the view answers them, and the view as it
// paints them.
struct Seen
{
    QStringList rows;
    QImage picture;
};

Seen See(QTreeView* view)
{
    QCoreApplication::processEvents();
    Seen seen;
    ShownRows(view, QModelIndex(), 0, seen.rows);
    seen.picture = view->grab().toImage();
    return seen;
}

// Builds the page's tree (with every item made when whole) in the window, shows it with its top
// rows open and lets it paint, as the operator sees it before typing. Trees compared share the window, so
// that they are painted alike.
std::unique_ptr<Subject> ShownTree(int page, bool whole, QWidget& window)
{
    std::unique_ptr<Subject> subject = NewSubject(page);
    if (whole)
        subject->MakeAll();
    subject->Top()->setFixedHeight(900);
    if (!window.layout())
        new QHBoxLayout(&window);
    window.layout()->addWidget(subject->Top());
    // No view or search box holds the focus, which would mark it.
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->setFocusPolicy(Qt::NoFocus);
    window.show();
    // The operator has the top rows open: a search text then opens nothing the view has not laid
    // out already.
    QTreeView* view = subject->View();
    for (int row = 0; row < view->model()->rowCount(); ++row)
        view->expand(view->model()->index(row, 0));
    QCoreApplication::processEvents();
    view->grab();
    return subject;
}

// Types the text, makes the change, then opens every marked row round after round; what was seen
// in each round.
QList<Seen> Walk(Subject& subject, const QString& text, int change, bool whole)
{
    QList<Seen> rounds;
    subject.Search(text);
    See(subject.View()); // the change comes to a tree the operator sees filtered
    [&] { QVERIFY(Apply(change, {&subject})); }();
    if (whole)
        subject.MakeAll();
    for (int round = 0; round < 8; ++round)
    {
        rounds << See(subject.View());
        if (!OpenMarkedRows(subject.View()))
            break;
    }
    return rounds;
}
} // namespace

class tst_SiteTree : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/liveview/users"), m_dir.path()));
        // The trees read no log: its database stays closed, and each case loads quickly.
        CDataCenter::GetInstance()->SetLogDatabaseHooks(
            {[] { return true; }, [](const QString&) {}, [](const QString&) {}, [] {}});
    }
    void cleanupTestCase() { CDataCenter::ReleaseInstance(); }

    void treeFilledOnOpeningShowsTheWholeTree_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("change");
        const struct
        {
            int page;
            const char* name;
        } pages[] = {{ProcessWideList, "plan list"},        {EMapList, "e-map list"},
                     {WallDecoders, "wall decoders"},       {WallCameras, "wall cameras"},
                     {UserDevices, "user devices"},         {LiveTree, "live tree"},
                     {DeviceRecords, "device record tree"}, {LocalRecords, "local record tree"}};
        const char* const texts[] = {"", "Camera 2999", "Camera 0000", "(", "Area", "Gate east"};
        const struct
        {
            int change;
            const char* name;
        } changes[] = {
            {NoChange, "as built"},           {AddDevice, "device added"},
            {DeleteDevice, "device deleted"}, {DeleteFirst, "first device of the first group deleted"},
            {RenameDevice, "device renamed"}, {MoveDevice, "device moved"}};
        for (const auto& page : pages)
        {
            // The playback panels' trees have no search box.
            const bool searchable = page.page != DeviceRecords && page.page != LocalRecords;
            for (const char* text : texts)
            {
                if (!searchable && *text)
                    continue;
                for (const auto& change : changes)
                    QTest::addRow("%s, \"%s\", %s", page.name, text, change.name)
                        << page.page << QString::fromLatin1(text) << change.change;
            }
        }
    }
    void treeFilledOnOpeningShowsTheWholeTree()
    {
        QFETCH(int, page);
        QFETCH(QString, text);
        QFETCH(int, change);
        QList<Seen> lazy;
        QList<Seen> whole;
        QWidget window; // goes after the trees shown in it
        if (page == UserDevices)
        {
            QVERIFY(LoadSite(m_dir));
            whole = Walk(*ShownTree(page, true, window), text, change, true);
            QVERIFY(LoadSite(m_dir));
            lazy = Walk(*ShownTree(page, false, window), text, change, false);
        }
        else
        {
            // Both on one store, told of the change together.
            QVERIFY(LoadSite(m_dir));
            std::unique_ptr<Subject> lazyTree = ShownTree(page, false, window);
            std::unique_ptr<Subject> wholeTree = ShownTree(page, true, window);
            lazyTree->Search(text);
            wholeTree->Search(text);
            See(lazyTree->View()); // the change comes to trees the operator sees filtered
            See(wholeTree->View());
            QVERIFY(Apply(change, {lazyTree.get(), wholeTree.get()}));
            wholeTree->MakeAll();
            for (int round = 0; round < 8; ++round)
            {
                lazy << See(lazyTree->View());
                whole << See(wholeTree->View());
                const bool openedLazy = OpenMarkedRows(lazyTree->View());
                if (OpenMarkedRows(wholeTree->View()) != openedLazy || !openedLazy)
                    break;
            }
        }
        QVERIFY(!whole.isEmpty());
        for (int round = 0; round < qMin(whole.size(), lazy.size()); ++round)
        {
            QCOMPARE(lazy.at(round).rows, whole.at(round).rows);
            QVERIFY2(lazy.at(round).picture == whole.at(round).picture,
                     qPrintable(QStringLiteral("round %1 is painted otherwise").arg(round)));
        }
        QCOMPARE(lazy.size(), whole.size());
        if (change != MoveDevice && change != DeleteFirst)
            return;
        // The next start shows the rows in the order the change left them: the store writes its
        // file, reads it again, and the page builds its tree afresh.
        QVERIFY(StoreEdits::Relogin(m_dir.path()));
        QVERIFY(NameChannels());
        QWidget restartWindow;
        const QList<Seen> restarted = Walk(*ShownTree(page, false, restartWindow), text, NoChange, false);
        for (int round = 0; round < qMin(restarted.size(), lazy.size()); ++round)
            QCOMPARE(lazy.at(round).rows, restarted.at(round).rows);
        QCOMPARE(lazy.size(), restarted.size());
    }
};

QTEST_MAIN(tst_SiteTree)
#include "tst_SiteTree.moc"
