// The whole window with a device, a decoder and a group named to read as something else ("FR",
// a mark that turns the direction of what follows, "exe.txt", a line separator, "LS"; the decoder's
// name also looks like markup), devices whose names are longer than their records hold (one of 80
// bytes, one cut among a letter's stacked marks, with a byte-order mark), a group and a video group
// named so too (one of 80 bytes, one cut among marks), and a title in Config.ini
// with a direction mark and an escape sequence: on every page, at the window's own size and
// maximised, no text the operator sees holds such a mark, in whatever view it stands (a list, a
// table, a tree, a combo box, a label as it draws itself, a button, a tool tip, a window's title),
// the pages that name the devices show them in the log's form, and a cut name ends in an ellipsis
// after its last whole letter. Views that no page names one by one are swept with the rest, so that
// a view added later is held to the same.
#include "AllPagesOptions.h"
#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/Startup.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "tests/common/DrawnText.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/ReversingName.h"
#include "ui/alarms/CAlarmNoticeWidget.h"
#include "ui/alarms/CAlarmSourceList.h"
#include "ui/plans/CBusManagePage.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "widgets/CMyHeaderLabel.h"
#include "widgets/CMyToolBox.h"
#include "widgets/CMyToolButton.h"
#include "widgets/ShownNameDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <tuple>
#include <utility>

namespace
{
const QString kHostile = ReversingName::kStored;
const QString kShown = ReversingName::kShown;

// Demo devices: the Front Recorder (4 channels, 4 alarm inputs), the Wall Decoder; the group
// "Outdoor". The Gate Camera and the Yard NVR are named past what their records hold.
constexpr int kRecorder = 10;
constexpr int kDecoder = 17;
constexpr int kGroup = 2;
constexpr int kGate = 11;
constexpr int kYard = 12;

const QString kEllipsis(QChar(0x2026));
// 80 bytes; the record holds the first 63.
const QString kGateName =
    QStringLiteral("Gate camera at the north entrance, facing the loading bays 1 to 4, east pole 123");
const QString kGateShown =
    QStringLiteral("Gate camera at the north entrance, facing the loading bays 1 to") + kEllipsis;
// The record's 63 bytes end among the e's 29 marks: the cut shows before the e.
const QString kYardName =
    QStringLiteral("Yard NVR \uFEFF e") + QString(29, QChar(0x0301)) + QStringLiteral(" west");
const QString kYardShown = QStringLiteral("Yard NVR &#xFEFF; ") + kEllipsis;
const QString kDecoderName = QStringLiteral("<b></b>") + kHostile +
                             QStringLiteral(" wall decoder of the control room, left of the door");
const QString kDecoderShown = QStringLiteral("<b></b>") + kShown +
                              QStringLiteral(" wall decoder of the control room, left") + kEllipsis;
// The group "Main building", 80 bytes, and a video group of the Front Recorder's first channel.
const QString kBuildingName =
    QStringLiteral("Main building with the front desk, the offices and the control room, east wing");
const QString kBuildingShown =
    QStringLiteral("Main building with the front desk, the offices and the control ") + kEllipsis;
const QString kDoorsName = QStringLiteral("Doors e") + QString(29, QChar(0x0301)) + QStringLiteral(" west");
const QString kDoorsShown = QStringLiteral("Doors ") + kEllipsis;
// A title that turns the direction of what follows it and colours a terminal that shows it.
const QString kTitle = QStringLiteral("Vistrel \u200Fnorth\x1b[31m site");

// The demo's device file with the three devices so named, as a file gives them.
QByteArray NamedDeviceFile()
{
    QFile demo(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    if (!demo.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray xml = demo.readAll();
    const std::pair<const char*, QString> names[] = {
        {"Gate Camera", kGateName}, {"Yard NVR", kYardName}, {"Wall Decoder", kDecoderName}};
    for (const auto& [was, name] : names)
    {
        QString attribute = name;
        attribute.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        xml.replace("DevName=\"" + QByteArray(was) + '"', "DevName=\"" + attribute.toUtf8() + '"');
    }
    xml.replace("OrgName=\"Main building\"", "OrgName=\"" + kBuildingName.toUtf8() + '"');
    xml.replace("<GlobalID ID=\"20\" />", "<GlobalID ID=\"21\" />");
    xml.replace("OrgName=\"Outdoor\" OrgType=\"0\" />",
                "OrgName=\"Outdoor\" OrgType=\"0\" />\n        <Org ID=\"21\" OrgID=\"0\" OrgName=\"" +
                    kDoorsName.toUtf8() + "\" OrgType=\"1\" />");
    xml.replace("<VideoChannelInfo />", "<VideoChannelInfo>\n    <Video ID=\"" +
                                            QByteArray::number(kRecorder) +
                                            "\" ChannelNo=\"0\" OrgID=\"21\" />\n</VideoChannelInfo>");
    return xml;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void Shot(const QString& name)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QStringLiteral(VISTREL_SCREENSHOT_DIR "/stored-names-%1.png").arg(name));
}

// A character that turns the direction of the text or breaks its line where the program did not
// ask for it (the program's own line feeds and tabs are text of its own).
bool Forged(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x80 && ShownText::IsControl(c.unicode()); });
}

// What the operator sees of every visible widget of the application's windows, each text with the
// widget it stands in.
class ShownTexts
{
public:
    void Sweep()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
        {
            if (!top->isVisible())
                continue;
            Add(top, top->windowTitle());
            m_titles.append({Where(top), top->windowTitle()});
            for (QWidget* w : top->findChildren<QWidget*>())
            {
                if (w->isVisibleTo(top))
                    Take(w);
            }
            Take(top);
        }
    }
    QStringList Forgeries() const
    {
        QStringList out;
        for (const auto& [where, text] : m_texts)
        {
            if (Forged(text))
                out << where + QStringLiteral(": ") + ShownText::Line(text) + QStringLiteral(" (raw)");
        }
        // A window's title holds no text of the program's own lines: nothing in it is a control.
        for (const auto& [where, title] : m_titles)
        {
            if (std::any_of(title.begin(), title.end(),
                            [](QChar c) { return ShownText::IsControl(c.unicode()); }))
                out << where + QStringLiteral(" title: ") + ShownText::Line(title) + QStringLiteral(" (raw)");
        }
        return out;
    }
    bool Shows(const QString& text) const
    {
        return std::any_of(m_texts.begin(), m_texts.end(),
                           [&](const auto& t) { return t.second.contains(text); });
    }

private:
    static QString Where(const QObject* o)
    {
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(o->metaObject()->className()), o->objectName());
    }
    void Add(const QObject* o, const QString& text)
    {
        if (!text.isEmpty())
            m_texts.append({Where(o), text});
    }
    void Take(QWidget* w)
    {
        Add(w, DrawnText::OfToolTip(w->toolTip()));
        // What the label draws: a label that reads its text as markup holds an escape and draws the
        // mark it stands for.
        if (auto* label = qobject_cast<QLabel*>(w))
            Add(w, DrawnText::Of(label));
        else if (auto* cell = qobject_cast<CMyHeaderLabel*>(w))
            Add(w, cell->shownText());
        else if (auto* button = qobject_cast<CMyToolButton*>(w))
            Add(w, button->shownText());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            Add(w, button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && (edit->isReadOnly() || !edit->isEnabled()))
            Add(w, edit->text());
        else if (auto* box = qobject_cast<QComboBox*>(w))
        {
            for (int i = 0; i < box->count(); ++i)
                Add(w, box->itemText(i));
        }
        else if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
        {
            for (int i = 0; i < header->count(); ++i)
                Add(w, header->model()->headerData(i, header->orientation()).toString());
        }
        else if (auto* view = qobject_cast<QAbstractItemView*>(w);
                 view && view->model() &&
                 !qobject_cast<QComboBox*>(w->parent() ? w->parent()->parent() : nullptr))
            Rows(view, QModelIndex(), 0);
    }
    // The rows the model has made (a tree's unopened groups have none yet), as the view draws them.
    void Rows(QAbstractItemView* view, const QModelIndex& parent, int depth)
    {
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(parent) && m_rows < kMaxRows; ++r)
        {
            for (int c = 0; c < model->columnCount(parent); ++c)
            {
                const QModelIndex index = model->index(r, c, parent);
                ++m_rows;
                const auto* delegate =
                    qobject_cast<const QStyledItemDelegate*>(view->itemDelegateForIndex(index));
                Add(view,
                    delegate ? delegate->displayText(index.data(), QLocale()) : index.data().toString());
                Add(view, DrawnText::OfToolTip(qobject_cast<const ShownNameDelegate*>(delegate)
                                                   ? ShownNameDelegate::ToolTipText(index)
                                                   : index.data(Qt::ToolTipRole).toString()));
                if (c == 0 && depth < 6 && model->hasChildren(index))
                    Rows(view, index, depth + 1);
            }
        }
    }

    static constexpr int kMaxRows = 20000;
    int m_rows = 0;
    QList<std::pair<QString, QString>> m_texts;
    QList<std::pair<QString, QString>> m_titles;
};

int Notice(int devId, int channel, int type)
{
    AlarmNoticeEntry e;
    e.nDevId = devId;
    e.nInput = quint8(channel);
    e.nAlarmType = quint8(type);
    e.nKind = 1;
    e.nTime = QDateTime::currentSecsSinceEpoch();
    return CAppContext::GetInstance()->AcquireAlarmNotice(e);
}
} // namespace

class tst_StoredNamesEndToEnd : public QObject
{
    Q_OBJECT

    E2eClient m_client;
    QTemporaryDir m_files; // the device file and the wall the client starts with

    CAlarmNoticeWidget* Notices() const
    {
        return qobject_cast<CAlarmNoticeWidget*>(m_client.Main()->Page(CMainWidget::PageAlarmNotice));
    }

    // Opens the page or window of a step; false when it did not open.
    bool Open(const QString& step)
    {
        CMainWidget* main = m_client.Main();
        if (step == QLatin1String("live view"))
        {
            main->tabpage_Monitor->click();
            // The title a pane of the Gate Camera takes when it opens.
            emit main->sig_SetWndTitle(0, 0, CDataCenter::GetInstance()->ChannelFullName(kGate, 0));
            return true;
        }
        if (step == QLatin1String("devices page"))
        {
            main->tabpage_DevManage->click();
            return true;
        }
        if (step == QLatin1String("users page"))
        {
            main->tabpage_PersonnelManage->click();
            return true;
        }
        const std::pair<const char*, int> sections[] = {{"storage plan", CBusManagePage::SectionStorage},
                                                        {"monitoring plan", CBusManagePage::SectionTourPlan},
                                                        {"tv wall", CBusManagePage::SectionTVWall},
                                                        {"e-map", CBusManagePage::SectionEMap},
                                                        {"alarm linkage", CBusManagePage::SectionAlarmLink}};
        for (const auto& [name, kind] : sections)
        {
            if (step == QLatin1String(name))
                return OpenSection(kind);
        }
        if (step.startsWith(QLatin1String("alarm table")) || step == QLatin1String("log search"))
        {
            CAlarmNoticeWidget* notices = Notices();
            if (!notices)
                return false;
            notices->ShowInFront();
            if (step == QLatin1String("alarm table, motion detection"))
            {
                notices->m_btnDyDetect->click();
                notices->slot_InsertOneAlarmToTalbe(Notice(kRecorder, 0, 1));
            }
            else if (step == QLatin1String("alarm table, alarm input"))
            {
                notices->m_btnOutAlarm->click();
                notices->slot_InsertOneAlarmToTalbe(Notice(kRecorder, 1, 0));
            }
            else
            {
                const qint64 base = QDateTime::currentSecsSinceEpoch() - 120;
                CDataCenter::GetInstance()->LogDatabase()->InsertAlarm(AlarmLogRow{kRecorder, 0, 1, base});
                notices->m_btnSearch->click();
                notices->m_cmbDevice->setCurrentIndex(notices->FindDeviceItem(kRecorder));
                notices->slot_cmbDevChange(notices->m_cmbDevice->currentIndex());
                notices->m_cmbAlarmType->setCurrentIndex(1);
                notices->m_cmbChannel->setCurrentIndex(0);
                notices->m_timeBeg->setDateTime(QDateTime::fromSecsSinceEpoch(base - 60));
                notices->m_timeEnd->setDateTime(QDateTime::fromSecsSinceEpoch(base + 60));
                if (notices->SearchAlarmLog() < 1)
                    return false;
            }
            return QTest::qWaitForWindowExposed(notices);
        }
        if (step == QLatin1String("playback search results"))
        {
            main->tabpage_PlayBack->click();
            auto* playback = qobject_cast<CPlayBackDlg*>(main->Page(CMainWidget::PagePlayback));
            if (!playback)
                return false;
            playback->ResultFrame()->slot_onSearched(
                kRecorder, 0, QStringLiteral("2026.03.01 00:00:00-2026.03.01 01:00:00"), 0);
            playback->slot_ShowSearchResult();
            return QTest::qWaitForWindowExposed(playback->ResultFrame());
        }
        return false;
    }
    // Puts away what a step opened over the main window.
    void Close(const QString& step)
    {
        CMainWidget* main = m_client.Main();
        if (CAlarmNoticeWidget* notices = Notices(); notices && notices->isVisible())
            notices->hide();
        if (step == QLatin1String("playback search results"))
        {
            auto* playback = qobject_cast<CPlayBackDlg*>(main->Page(CMainWidget::PagePlayback));
            playback->ResultFrame()->hide();
            playback->findChild<QToolButton*>(QStringLiteral("tabpage_Monitor"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(!playback->isVisible(), E2eClient::kBoundMs);
        }
        Settle();
    }
    bool OpenSection(int kind)
    {
        CMainWidget* main = m_client.Main();
        main->tabpage_BusinessManage->click();
        auto* business = qobject_cast<CBusManagePage*>(main->Page(CMainWidget::PageBusiness));
        const int item = business ? business->SectionMap().key(kind, -1) : -1;
        if (item < 0)
            return false;
        if (business->CurrentPage() != business->SectionPage(kind) || !business->CurrentPage())
            business->ToolBox()->setCurrentItem(item);
        if (kind == CBusManagePage::SectionAlarmLink)
        {
            if (auto* sources = qobject_cast<CAlarmSourceList*>(business->SectionPanel(kind));
                sources && sources->count() > 0)
                sources->setCurrentIndex(0);
        }
        Settle();
        QWidget* page = business->SectionPage(kind);
        return page && page->isVisible();
    }

private slots:
    void initTestCase()
    {
        E2eClient::Options options = AllPagesOptions();
        options.dataXml = m_files.filePath(QStringLiteral("data.xml"));
        QVERIFY(FixtureTree::WriteFile(options.dataXml, NamedDeviceFile()));
        // The wall shows the decoder on a monitor of its own.
        options.userFiles = {m_files.filePath(QStringLiteral("TVWall.xml"))};
        QVERIFY(FixtureTree::WriteFile(
            options.userFiles.first(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"800\" HEIGHT=\"600\">\n"
            "    <MONITOR INDEX=\"0\" LEFT=\"20\" TOP=\"20\" WIDTH=\"301\" HEIGHT=\"201\" SCRN=\"1\" "
            "DEVID=\"" +
                QByteArray::number(kDecoder) + "\" />\n</TVWALL>\n"));
        const auto registerPages = options.beforeWindow;
        options.beforeWindow = [registerPages]
        {
            // Named so in the store before any page is made, as a file or a device gives it.
            CDataCenter* store = CDataCenter::GetInstance();
            store->ChangeDevice(kRecorder,
                                [](DEVICE_INFO& d) { CopyTextField(d.DevName, sizeof d.DevName, kHostile); });
            QSettings(store->UserRoot() + QStringLiteral("/Config.ini"), QSettings::IniFormat)
                .setValue(QStringLiteral("Basic/Title"), kTitle);
            GroupInfo group;
            if (store->GetGroup(kGroup, group) == 0)
            {
                CopyTextField(group.Name, sizeof group.Name, kHostile);
                store->UpdateGroup(group);
            }
            registerPages();
        };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        QCOMPARE(m_client.Main()->windowTitle(), QStringLiteral("Vistrel &#x200F;north&#x1B;[31m site"));
        QCOMPARE(m_client.Main()->windowTitle(), ShownTitle(kTitle));
    }
    void cleanupTestCase()
    {
        UiSeams::ResetHooks();
        m_client.Stop();
    }

    void everyPageShowsTheNameInTheLogForm_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("named");      // the step's views name the device
        QTest::addColumn<QStringList>("cut"); // the names the step shows cut, as it shows them
        const QStringList none;
        const QStringList all = {kGateShown, kYardShown, kDecoderShown};
        const QStringList group = {kBuildingShown};
        const std::tuple<const char*, bool, QStringList> steps[] = {
            // A pane's title too.
            {"live view", true,
             all + QStringList{kGateShown + QLatin1Char(':'), kBuildingShown, kDoorsShown}},
            {"devices page", true, all + group},
            {"users page", false, group},
            {"storage plan", false, group},
            {"monitoring plan", false, group},
            {"tv wall", true, QStringList{kDecoderShown} + group},
            {"e-map", false, group},
            {"alarm linkage", false, group},
            {"alarm table, motion detection", true, none},
            {"alarm table, alarm input", true, none},
            {"log search", true, none},
            {"playback search results", true, none},
        };
        for (bool maximised : {false, true})
        {
            for (const auto& [step, named, cut] : steps)
            {
                QTest::addRow("%s, %s", step, maximised ? "maximised" : "own size")
                    << QString::fromLatin1(step) << maximised << named << cut;
            }
        }
    }
    void everyPageShowsTheNameInTheLogForm()
    {
        QFETCH(QString, step);
        QFETCH(bool, maximised);
        QFETCH(bool, named);
        QFETCH(QStringList, cut);
        CMainWidget* main = m_client.Main();
        if (main->maxBtn->isChecked() != maximised)
            main->maxBtn->click();
        Settle();
        const bool opened = Open(step);
        // Every tree open, so that its names are made and seen.
        for (QWidget* top : QApplication::topLevelWidgets())
        {
            for (QTreeView* tree : top->findChildren<QTreeView*>())
            {
                if (top->isVisible() && tree->isVisibleTo(top))
                    tree->expandAll();
            }
        }
        Settle();
        QString shot = step;
        shot.replace(QLatin1String(", "), QLatin1String("-")).replace(QLatin1Char(' '), QLatin1Char('-'));
        Shot(shot + (maximised ? QStringLiteral("-maximised") : QStringLiteral("-own-size")));
        ShownTexts texts;
        texts.Sweep();
        Close(step);
        QVERIFY2(opened, qPrintable(step));
        const QStringList forged = texts.Forgeries();
        QVERIFY2(forged.isEmpty(), qPrintable(forged.join(QLatin1Char('\n'))));
        if (named)
            QVERIFY2(texts.Shows(kShown), qPrintable(step));
        for (const QString& name : cut)
            QVERIFY2(texts.Shows(name), qPrintable(step + QStringLiteral(": ") + name));
    }
};

QTEST_MAIN(tst_StoredNamesEndToEnd)
#include "tst_StoredNamesEndToEnd.moc"
