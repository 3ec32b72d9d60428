// A stored name shows as stored in every view that shows it: a device, group or user named with a
// mark that turns the direction of the text after it and a line separator ("FR<RLO>exe.txt<LS>LS")
// shows on one line, each mark in the log's own form, in the tables, combo boxes, labels and tool
// tips of every page, so that it never reads as another device or another file. A list made
// anywhere else shows it so too. The names stay in the store as they were given.
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/MonitorSchemeItems.h"
#include "data/XMLUserInfo.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "tests/common/ReversingName.h"
#include "tests/ui/alarms/AlarmTestEnv.h"
#include "ui/alarms/CAddAlarmSourceDlg.h"
#include "ui/alarms/CAlarmLinkagePage.h"
#include "ui/alarms/CAlarmNoticeBar.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/devmanage/CChangeDeviceNetWidget.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/devmanage/CGroupManagerWidget.h"
#include "ui/devmanage/DeviceInfoPage.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/liveview/CDeviceTreeWidget.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/liveview/CMyDeviceListModel.h"
#include "ui/mainwindow/CVideoGroupAddDialog.h"
#include "ui/plans/CCameraItem.h"
#include "ui/plans/CGridPanel.h"
#include "ui/plans/CGridPanelItem.h"
#include "ui/plans/CMonitorPlanTable.h"
#include "ui/plans/CTVWall.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CSearchResultFrame.h"
#include "ui/settings/CUserDeviceModel.h"
#include "ui/settings/CUserInfoWidget.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CMyHeaderLabel.h"
#include "widgets/CMyListItem.h"
#include "widgets/CMyTableItem.h"
#include "widgets/CRollingSubtitles.h"
#include "widgets/QMyTreeWidget.h"
#include "widgets/ShownNameDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QTreeView>

#include <tinyxml.h>

#include <functional>
#include <initializer_list>
#include <map>

namespace
{
const QString kHostile = ReversingName::kStored;
const QString kShown = ReversingName::kShown;

// Devices of the alarm fixture: a recorder with alarm inputs, and a decoder of the TV wall.
constexpr int kRecorder = 5;
constexpr int kDecoder = 6;
constexpr int kArea = 2;
// The video group the store is given at the start, named so too, with the recorder's first channel.
qint32 g_videoGroup = -1;

// A row's text as its view draws it: through the view's delegate for the row.
QString Drawn(const QAbstractItemView* view, const QModelIndex& index)
{
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(view->itemDelegateForIndex(index));
    return delegate ? delegate->displayText(index.data(), QLocale()) : index.data().toString();
}

// What a person reads of a text that Qt takes as markup when it looks like it (a tool tip, a label
// of automatic format).
QString Read(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool markup = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return markup ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString Read(const QLabel* label)
{
    return Read(label->text(), label->textFormat());
}

// The tool tip the view shows when the pointer rests on the row.
QString ToolTipShown(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    const QString text = Read(QToolTip::text());
    QToolTip::hideText();
    return text;
}

// The row of a combo box that holds the device, as the closed box shows it when it is chosen.
QString ComboShows(QComboBox* box, const QVariant& data)
{
    const int row = box->findData(data);
    if (row < 0)
        return QStringLiteral("(no row)");
    box->setCurrentIndex(row);
    return box->currentText();
}

// Shows the widget as the program shows its pages (each view is polished then).
template <class Widget> void Show(Widget& w)
{
    w.resize(1000, 700);
    w.show();
    QCoreApplication::processEvents();
}

// Every row of a tree that holds a name given so (the group, its devices, the video group), each as
// the tree draws it; a group's devices are made when it is opened.
QString NamedRows(QTreeView* tree)
{
    tree->expandAll();
    QAbstractItemModel* model = tree->model();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, kHostile, -1,
                                               Qt::MatchStartsWith | Qt::MatchRecursive);
    QStringList rows;
    for (const QModelIndex& row : found)
        rows << Drawn(tree, row);
    return found.isEmpty() ? QStringLiteral("(no row)") : rows.join(QStringLiteral(" | "));
}

// A tree of one of the models the pages share, as a page shows it.
QString ModelRows(QAbstractItemModel* model)
{
    QTreeView tree;
    tree.setModel(model);
    Show(tree);
    return NamedRows(&tree);
}

int Notice(int devId, int channel, int type)
{
    AlarmNoticeEntry e;
    e.nDevId = devId;
    e.nInput = quint8(channel);
    e.nAlarmType = quint8(type);
    e.nKind = type == 10 ? 0 : 1;
    e.nTime = QDateTime::currentSecsSinceEpoch();
    return CAppContext::GetInstance()->AcquireAlarmNotice(e);
}

// The alarm table's newest row under a filter, with a notice of the recorder of that kind.
QString AlarmTableRow(int filter, int type)
{
    CAlarmNoticeWidget w;
    Show(w);
    w.slot_ChangeBtnSelect(filter);
    w.slot_InsertOneAlarmToTalbe(Notice(kRecorder, 0, type));
    return Drawn(w.m_tableAlarm, w.m_tableAlarm->model()->index(0, 1));
}

// The alarm fixture's store with one of its listed users renamed in the administrator's user list
// (a name as the file writes it: marks as character references), the administrator logged in.
bool LoadStoreWithListedUser(const QTemporaryDir& dir, const QString& listed, const QString& xmlName)
{
    if (!FixtureTree::CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/alarms/users"), dir.path()))
        return false;
    QFile list(dir.path() + QStringLiteral("/admin/userlist.xml"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = list.readAll();
    list.close();
    const QByteArray from = "UserName=\"" + listed.toUtf8() + '"';
    if (!text.contains(from) || !list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    list.write(text.replace(from, "UserName=\"" + xmlName.toUtf8() + '"'));
    list.close();
    return AlarmTest::Login(dir);
}

// A cell of the recorder's row of the devices page's table, as `shown` reads it.
QString DevicesPageCell(int column,
                        const std::function<QString(QAbstractItemView*, const QModelIndex&)>& shown)
{
    CDeviceAddPage page;
    Show(page);
    page.FillDeviceTable();
    QTableWidget* table = page.m_tableWidget;
    for (int r = 0; r < table->rowCount(); ++r)
    {
        if (page.RowDevice(r) == kRecorder)
            return shown(table, table->model()->index(r, column));
    }
    return QStringLiteral("(no row)");
}

// The row a monitoring plan's window table makes for the recorder, as `shown` reads it.
QString MonitorPlanRow(const std::function<QString(const CMyTableItem&)>& shown)
{
    CMonitorPlanTable table(nullptr);
    // The columns its editor gives it.
    table.setColumns({QStringLiteral("ID"), QStringLiteral("Device Name"), QStringLiteral("Channel"),
                      QStringLiteral("Stay"), QStringLiteral("Stream")});
    XMLWindow window(0);
    window.AddChannel(kRecorder, 0, 0, 10, -1);
    table.FillFromWindow(&window);
    return table.rowMap().isEmpty() ? QStringLiteral("(no row)") : shown(*table.rowMap().first());
}

// The rows of a cut-name test: each view with a name past its record's 63 bytes, and one whose
// 63 bytes end among a letter's marks.
void AddCutNameRows(std::initializer_list<const char*> views)
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");  // the cut as the view shows it
    QTest::addColumn<QString>("hidden"); // what no view may show of the name
    const QString past = kHostile + QStringLiteral(" north entrance camera facing the bays, pole 12");
    const QByteArray cut = CutUtf8(past.toUtf8(), sizeof DeviceFields::DevName - 1);
    // The record's 63 bytes end on the 19th of the e's marks.
    const QString marks =
        kHostile + QStringLiteral(" stair e") + QString(29, QChar(0x0301)) + QStringLiteral("\uFEFF west");
    const QString ellipsis(QChar(0x2026));
    for (const char* view : views)
    {
        QTest::addRow("%s, past the record", view)
            << QString::fromLatin1(view) << past << ShownText::Line(QString::fromUtf8(cut)) + ellipsis
            << ShownText::Line(past);
        QTest::addRow("%s, cut among a letter's marks", view)
            << QString::fromLatin1(view) << marks << kShown + QStringLiteral(" stair ") + ellipsis
            << kShown + QStringLiteral(" stair e");
    }
}

using ShownBy = std::function<QString()>;
const std::map<QString, ShownBy>& Views();

// Names the row's name so with `rename`, then reads the row's view: it shows the cut and nothing
// past it. The names are given back afterwards.
void CheckCutName(const std::function<void(const QString&)>& rename)
{
    QFETCH(QString, view);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);
    const auto named = [rename](const QString& as)
    {
        rename(as);
        // The trees' models are made anew from the store, as at a start with the names so.
        CMyDeviceListModel::ReleaseInstance();
        CUserDeviceModel::ReleaseInstance();
    };
    const auto restore = qScopeGuard([named] { named(kHostile); });
    named(name);
    const QString text = Views().at(view)();
    QVERIFY2(text.contains(shown), qPrintable(text));
    QVERIFY2(!text.contains(hidden), qPrintable(text));
}

const std::map<QString, ShownBy>& Views()
{
    static const std::map<QString, ShownBy> views = {
        {QStringLiteral("alarm table, motion detection"), [] { return AlarmTableRow(0, 1); }},
        {QStringLiteral("alarm table, alarm input"), [] { return AlarmTableRow(1, 0); }},
        {QStringLiteral("alarm table, operator line"),
         []
         {
             CAlarmNoticeWidget w;
             Show(w);
             w.slot_ChangeBtnSelect(4);
             w.slot_InsertOneSysInfo(Notice(0, 0, 10), QStringLiteral("[admin]") + kHostile);
             return Drawn(w.m_tableAlarm, w.m_tableAlarm->model()->index(0, 1));
         }},
        {QStringLiteral("notice bar"),
         []
         {
             CAlarmNoticeBar bar;
             Show(bar);
             bar.slot_InsertOneAlarmToTalbe(Notice(kRecorder, 0, 1));
             bar.slot_nextItem();
             return Read(bar.rolling()->label());
         }},
        {QStringLiteral("log search, alarm rows"),
         []
         {
             const qint64 base = QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0)).toSecsSinceEpoch();
             CDataCenter::GetInstance()->LogDatabase()->InsertAlarm(AlarmLogRow{kRecorder, 0, 1, base});
             CAlarmNoticeWidget w;
             Show(w);
             w.slot_ChangeBtnSelect(5);
             w.m_cmbDevice->setCurrentIndex(w.FindDeviceItem(kRecorder));
             w.slot_cmbDevChange(w.m_cmbDevice->currentIndex());
             w.m_cmbAlarmType->setCurrentIndex(1);
             w.m_cmbChannel->setCurrentIndex(0);
             w.m_timeBeg->setDateTime(QDateTime::fromSecsSinceEpoch(base));
             w.m_timeEnd->setDateTime(QDateTime::fromSecsSinceEpoch(base + 60));
             // Each call logs the alarm once more.
             return w.SearchAlarmLog() >= 1 ? Drawn(w.m_tableAlarm, w.m_tableAlarm->model()->index(0, 1))
                                            : QStringLiteral("(not found)");
         }},
        {QStringLiteral("log search, operator rows"),
         []
         {
             const qint64 base = QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0)).toSecsSinceEpoch();
             CDataCenter::GetInstance()->LogDatabase()->InsertOperation(
                 base, (QStringLiteral("[admin]") + kHostile).toUtf8());
             CAlarmNoticeWidget w;
             Show(w);
             w.slot_ChangeBtnSelect(5);
             w.slot_btnSearchInfo(1);
             w.m_timeBeg->setDateTime(QDateTime::fromSecsSinceEpoch(base));
             w.m_timeEnd->setDateTime(QDateTime::fromSecsSinceEpoch(base + 60));
             return w.SearchOperatorLog() == 1 ? Drawn(w.m_tableAlarm, w.m_tableAlarm->model()->index(0, 1))
                                               : QStringLiteral("(not found)");
         }},
        {QStringLiteral("log search, device box"),
         []
         {
             CAlarmNoticeWidget w;
             Show(w);
             w.slot_ChangeBtnSelect(5);
             return ComboShows(w.m_cmbDevice, kRecorder);
         }},
        {QStringLiteral("log search, user box"),
         []
         {
             CAlarmNoticeWidget w;
             Show(w);
             w.slot_ChangeBtnSelect(5);
             return ComboShows(w.m_cmbUser, kHostile);
         }},
        {QStringLiteral("alarm source dialog, device box"),
         []
         {
             CAddAlarmSourceDlg dialog;
             return ComboShows(dialog.m_cmbDevice, kRecorder);
         }},
        {QStringLiteral("alarm linkage, decoder box"),
         []
         {
             // The decoders the TV wall's layout names.
             CDataCenter::GetInstance()->SetTvWallDecoders({kDecoder});
             CAlarmLinkagePage page;
             Show(page);
             page.slot_updateDecoder();
             return ComboShows(page.m_cmbDecoder, kDecoder);
         }},
        {QStringLiteral("alarm linkage, device tree"),
         []
         {
             CAlarmLinkagePage page;
             Show(page);
             return NamedRows(page.m_treeDevice);
         }},
        {QStringLiteral("live view, device tree"),
         []
         {
             CDeviceTreeWidget tree;
             Show(tree);
             return NamedRows(tree.view());
         }},
        {QStringLiteral("e-map, device tree"),
         []
         {
             // Every kind of device, as the e-map's editor lists them.
             CMyDeviceListModeModel model(15);
             return ModelRows(&model);
         }},
        {QStringLiteral("user page, device tree"), [] { return ModelRows(CUserDeviceModel::GetInstance()); }},
        {QStringLiteral("playback, device tree"),
         []
         {
             // The device record page lists the devices online, as the main window hands them over.
             CDevRecordSearchWidget panel;
             Show(panel);
             panel.InsertDevice(kRecorder);
             return NamedRows(panel.m_deviceTree);
         }},
        {QStringLiteral("devices page, group tree"),
         []
         {
             CGroupManagerWidget groups;
             Show(groups);
             return NamedRows(groups.m_groupTree);
         }},
        {QStringLiteral("devices page, group column"),
         [] { return DevicesPageCell(CDeviceAddPage::ColGroup, Drawn); }},
        {QStringLiteral("network change, group box"),
         []
         {
             CChangeDeviceNetWidget dialog;
             dialog.SetGroupMode(0);
             return ComboShows(dialog.comboBox_group, QVariant::fromValue<qint64>(kArea));
         }},
        {QStringLiteral("video group box"),
         []
         {
             CVideoGroupAddDialog dialog;
             return ComboShows(dialog.m_cmb, g_videoGroup);
         }},
        {QStringLiteral("devices page, name"),
         [] { return DevicesPageCell(CDeviceAddPage::ColName, Drawn); }},
        {QStringLiteral("devices page, name tool tip"),
         [] { return DevicesPageCell(CDeviceAddPage::ColName, ToolTipShown); }},
        {QStringLiteral("device editor, group box"),
         []
         {
             DeviceInfoPage page;
             page.SetDeviceInfo(0, nullptr, false);
             return ComboShows(page.m_cmbGroupName, QVariant::fromValue<qint64>(kArea));
         }},
        {QStringLiteral("playback search results, channel"),
         []
         {
             CSearchResultFrame frame;
             frame.slot_onSearched(kRecorder, 0, QStringLiteral("2026.03.01 00:00:00-2026.03.01 01:00:00"),
                                   0);
             return Read(frame.m_lbChannel);
         }},
        {QStringLiteral("tv wall, monitor title"),
         []
         {
             CTVWall wall;
             Show(wall);
             wall.Panel()->SetRubberBand(QRect(10, 10, 200, 150));
             CGridPanelItem* item = wall.Panel()->AddItem(false);
             wall.Panel()->SetRubberBand(QRect());
             if (!item)
                 return QStringLiteral("(no monitor)");
             item->SetDevice(kDecoder);
             return Read(item->NameLabel());
         }},
        {QStringLiteral("monitoring plan, row cell"),
         []
         {
             return MonitorPlanRow(
                 [](const CMyTableItem& row)
                 { return row.cell(1) ? row.cell(1)->shownText() : QStringLiteral("(no cell)"); });
         }},
        {QStringLiteral("monitoring plan, row title"),
         [] { return MonitorPlanRow([](const CMyTableItem& row) { return Read(row.detailTitle()); }); }},
        {QStringLiteral("storage plan, camera"),
         []
         {
             QListWidget list;
             auto* item = new QListWidgetItem(&list);
             CCameraItem camera(item, &list);
             // The entry text the storage plan gives it: the device's name and the channel.
             DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(kRecorder);
             if (!dev)
                 return QStringLiteral("(no device)");
             camera.SetName(DeviceDisplayName(*dev) + QStringLiteral("_1"));
             dev->Release();
             return Read(camera.name) + QLatin1Char(' ') + Read(camera.toolTip());
         }},
        {QStringLiteral("user card, name"),
         []
         {
             CUserInfoWidget card(false);
             XMLUserInfo user;
             CopyTextField(user.m_userName, sizeof user.m_userName, kHostile);
             card.SetUserInfo(user);
             card.UpdateView();
             return Read(card.m_lbUserName);
         }},
        {QStringLiteral("user card, device table"),
         []
         {
             CUserInfoWidget card(true);
             Show(card);
             card.slot_SingleDevice(kRecorder, false);
             QTableWidget* table = card.m_tableDevice;
             return table && table->rowCount() > 0 ? Drawn(table, table->model()->index(0, 1))
                                                   : QStringLiteral("(no row)");
         }},
        {QStringLiteral("e-map hot spot"),
         []
         {
             TiXmlElement spot("DEVICE");
             spot.SetAttribute("id", kRecorder);
             spot.SetAttribute("channel", 0);
             spot.SetAttribute("channelType", 1);
             CMapLabelItem item(&spot, false);
             return item.text();
         }},
        {QStringLiteral("list button (tours, tasks, alarm sources)"),
         []
         {
             CMyListItem row(kHostile);
             return row.shownText();
         }},
        // A list that no page of the program made, as a new view would be: it shows the name so too.
        {QStringLiteral("a list made anywhere"),
         []
         {
             QListWidget list;
             list.addItem(kHostile);
             Show(list);
             return Drawn(&list, list.model()->index(0, 0));
         }},
        {QStringLiteral("a table made anywhere, tool tip"),
         []
         {
             QStandardItemModel model(1, 1);
             model.setData(model.index(0, 0), kHostile);
             model.setData(model.index(0, 0), kHostile, Qt::ToolTipRole);
             QTreeView view;
             view.setModel(&model);
             Show(view);
             return ToolTipShown(&view, model.index(0, 0));
         }},
    };
    return views;
}
} // namespace

class tst_StoredNamesShown : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AlarmTest::Questions> m_questions;

private slots:
    void initTestCase()
    {
        // As the program's start gives every view of the application its delegate.
        ShownNameDelegate::ShowNamesInEveryView(QCoreApplication::instance());
        QVERIFY(LoadStoreWithListedUser(m_dir, QStringLiteral("carol"), kShown));
        CDataCenter* store = CDataCenter::GetInstance();
        for (int id : {kRecorder, kDecoder})
        {
            QVERIFY(store->ChangeDevice(id, [](DEVICE_INFO& d)
                                        { CopyTextField(d.DevName, sizeof d.DevName, kHostile); }));
        }
        GroupInfo area;
        QCOMPARE(store->GetGroup(kArea, area), 0);
        CopyTextField(area.Name, sizeof area.Name, kHostile);
        QCOMPARE(store->UpdateGroup(area), 0);
        GroupInfo video;
        video.Type = 1;
        SetGroupName(video, kHostile);
        g_videoGroup = store->AddGroup(video);
        QVERIFY(g_videoGroup > 0);
        QCOMPARE(store->AddVideoGroupChannel(Video_Channel{kRecorder, g_videoGroup, 0}), 0);
    }
    void init() { m_questions = std::make_unique<AlarmTest::Questions>(); }
    void cleanup() { m_questions.reset(); }

    void storedNameShowsOnOneLineInTheLogForm_data()
    {
        QTest::addColumn<QString>("view");
        for (const auto& [view, shown] : Views())
            QTest::newRow(qPrintable(view)) << view;
    }
    void storedNameShowsOnOneLineInTheLogForm()
    {
        QFETCH(QString, view);
        const QString shown = Views().at(view)();
        for (const QChar c : shown)
            QVERIFY2(
                !ShownText::IsControl(c.unicode()),
                qPrintable(
                    QStringLiteral("U+%1 in \"%2\"").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(shown)));
        QVERIFY2(shown.contains(kShown), qPrintable(shown));
    }

    // A name that looks like markup shows as written wherever Qt would read markup (labels, tool
    // tips): its escapes are never read back into the marks they stand for.
    void nameLookingLikeMarkupShowsAsWritten_data()
    {
        QTest::addColumn<QString>("view");
        for (const char* view :
             {"devices page, name tool tip", "playback search results, channel", "tv wall, monitor title",
              "monitoring plan, row title", "storage plan, camera", "e-map hot spot",
              "alarm table, motion detection", "log search, device box", "notice bar"})
            QTest::newRow(view) << QString::fromLatin1(view);
    }
    void nameLookingLikeMarkupShowsAsWritten()
    {
        QFETCH(QString, view);
        const QString markup = QStringLiteral("<b></b>") + kHostile;
        CDataCenter* store = CDataCenter::GetInstance();
        const auto name = [store](const QString& as)
        {
            for (int id : {kRecorder, kDecoder})
                store->ChangeDevice(id,
                                    [as](DEVICE_INFO& d) { CopyTextField(d.DevName, sizeof d.DevName, as); });
        };
        const auto restore = qScopeGuard([name] { name(kHostile); });
        name(markup);
        const QString shown = Views().at(view)();
        for (const QChar c : shown)
            QVERIFY2(!ShownText::IsControl(c.unicode()), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("<b></b>") + kShown), qPrintable(shown));
    }

    // A name longer than the device's record holds, as the file gives it: every view of the device
    // shows what the record holds up to its last whole letter, then an ellipsis, so that two devices
    // whose names part past the record never read as one, and a letter cut from its marks never
    // reads as another letter.
    void cutNameEndsInAnEllipsisInEveryViewOfTheDevice_data()
    {
        AddCutNameRows({"alarm table, motion detection", "alarm table, alarm input", "notice bar",
                        "log search, alarm rows", "log search, device box", "alarm source dialog, device box",
                        "alarm linkage, decoder box", "alarm linkage, device tree", "devices page, name",
                        "devices page, name tool tip", "playback search results, channel",
                        "tv wall, monitor title", "monitoring plan, row cell", "monitoring plan, row title",
                        "storage plan, camera", "user card, device table", "e-map hot spot"});
    }
    void cutNameEndsInAnEllipsisInEveryViewOfTheDevice()
    {
        CDataCenter* store = CDataCenter::GetInstance();
        CheckCutName(
            [store](const QString& as)
            {
                for (int id : {kRecorder, kDecoder})
                    store->ChangeDevice(id, [as](DEVICE_INFO& d) { SetDeviceName(d, as); });
            });
    }

    // The same of a group's and a video group's name, in every view of the groups: the trees of
    // every page, the group boxes, the devices page's group tree and column, the video group box.
    void cutNameEndsInAnEllipsisInEveryViewOfTheGroup_data()
    {
        AddCutNameRows({"alarm linkage, device tree", "live view, device tree", "e-map, device tree",
                        "user page, device tree", "playback, device tree", "devices page, group tree",
                        "devices page, group column", "device editor, group box", "network change, group box",
                        "video group box"});
    }
    void cutNameEndsInAnEllipsisInEveryViewOfTheGroup()
    {
        CDataCenter* store = CDataCenter::GetInstance();
        CheckCutName(
            [store](const QString& as)
            {
                for (qint32 id : {qint32(kArea), g_videoGroup})
                {
                    GroupInfo group;
                    store->GetGroup(id, group);
                    SetGroupName(group, as);
                    store->UpdateGroup(group);
                }
            });
    }

    // What the views show is not what the store holds: the names stay as they were given.
    void storeKeepsTheNamesAsGiven()
    {
        CDataCenter* store = CDataCenter::GetInstance();
        DEVICE_INFO* dev = store->GetDevice(kRecorder);
        QVERIFY(dev);
        const QString name = TextOfField(dev->DevName, sizeof dev->DevName);
        dev->Release();
        QCOMPARE(name, kHostile);
        GroupInfo area;
        QCOMPARE(store->GetGroup(kArea, area), 0);
        QCOMPARE(TextOfField(area.Name, sizeof area.Name), kHostile);
    }
};

QTEST_MAIN(tst_StoredNamesShown)
#include "tst_StoredNamesShown.moc"
