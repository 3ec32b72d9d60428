// The local record page: its type rules, the condition it builds, the search of a seeded index
// whose missing files drop out, and the play position it reports once a second.
#include "PlaybackTestEnv.h"

#include "data/sqlite/CStorageIndex.h"
#include "ui/playback/CLocalRecordSearchWidget.h"
#include "widgets/CPictureButton.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace PlaybackTest;

namespace
{
const QDate kDay(2024, 3, 1);
}

class LocalRecordSearchTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Catcher> m_catch;
    std::unique_ptr<CStorageIndex> m_index;
    std::unique_ptr<CLocalRecordSearchWidget> m_panel;

    // A panel whose tree was filled by its first showing.
    static std::unique_ptr<CLocalRecordSearchWidget> Shown()
    {
        auto panel = std::make_unique<CLocalRecordSearchWidget>();
        panel->show();
        return panel;
    }
    QTreeWidgetItem* Channel(long devId, int channel)
    {
        QTreeWidgetItem* dev = m_panel->FindDeviceItem(devId, 0);
        for (int i = 0; dev && i < dev->childCount(); ++i)
        {
            if (dev->child(i)->data(0, CLocalRecordSearchWidget::kIdRole).toInt() == channel)
            {
                return dev->child(i);
            }
        }
        return nullptr;
    }
    // A file of the index: recorded at the time given, kept on disk unless told otherwise.
    void Seed(int devId, int channel, const QTime& at, int type, bool picture, bool onDisk)
    {
        Record_File_Info f = File(devId, channel, QDateTime(kDay, at), 60, type, picture);
        const QString path =
            m_dir.filePath(QStringLiteral("files/%1_%2_%3.%4")
                               .arg(devId)
                               .arg(channel)
                               .arg(at.toString(QStringLiteral("hhmmss")), picture ? "jpg" : "h264"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("files")));
        if (onDisk)
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        std::memset(f.fileName, 0, sizeof f.fileName);
        std::memcpy(f.fileName, path.toUtf8().constData(), size_t(path.toUtf8().size()));
        QVERIFY(m_index->AddFile(f));
    }

private slots:
    void initTestCase() { QVERIFY(LoadStore(m_dir)); }
    void init()
    {
        ResetPanes();
        m_catch = std::make_unique<Catcher>();
        m_index = std::make_unique<CStorageIndex>(m_dir.filePath(QStringLiteral("StoryageInfo.db")),
                                                  QStringLiteral("LocalSearchTest"));
        QVERIFY(m_index->IsOpen());
        m_panel = std::make_unique<CLocalRecordSearchWidget>();
        m_panel->show(); // its tree is filled when it is first shown
        m_panel->SetIndex(m_index.get());
        m_panel->m_calendar->setSelectedDate(kDay);
    }
    void cleanup()
    {
        m_panel.reset();
        m_index.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("StoryageInfo.db")));
        m_catch.reset();
        if (CDataCenter::GetInstance()->UserRoot() != m_dir.path())
        {
            QVERIFY(LogInAgain(m_dir));
        }
    }

    void treeIsFilledWhenFirstShown()
    {
        CLocalRecordSearchWidget panel;
        panel.InsertDevice(5);
        QVERIFY(!panel.RootItem());
        panel.show();
        QVERIFY(panel.FindDeviceItem(5, 2));
        QVERIFY(panel.FindDeviceItem(6, 4));
    }

    // After each change the window forwards, the index gives what a walk of the tree finds.
    void indexAgreesWithAWalk_data() { AddTreeChangeRows(); }
    void indexAgreesWithAWalk()
    {
        m_panel.reset();
        QTemporaryDir dir;
        auto panel = ChangeAndCompare<CLocalRecordSearchWidget>(dir, Shown);
        QVERIFY(!QTest::currentTestFailed());
        QFETCH(int, change);
        if (change == StoreEdits::MoveDevice)
        {
            QCOMPARE(panel->FindDeviceItem(6, 11)->childCount(), 40);
        }
    }

    // A group's device items are made when it is first opened, a device's channel items when it
    // is; the expand mark shows before.
    void openingMakesTheChildren_data() { AddOpeningRows(); }
    void openingMakesTheChildren() { QVERIFY(OpenRowItem(*m_panel)); }

    // Each change the window forwards gives the same tree whether the items it reaches were made
    // before it or are made after it.
    void sameTreeMadeBeforeOrAfterAChange_data() { AddSameTreeRows({ChannelNamesUpdated}); }
    void sameTreeMadeBeforeOrAfterAChange()
    {
        m_panel.reset();
        QTemporaryDir dir;
        SameTreeMadeBeforeOrAfter<CLocalRecordSearchWidget>(dir, Shown);
    }

    // Shown again, the page keeps the items it made and what it has not made yet.
    void shownAgainKeepsWhatItMade()
    {
        QTreeWidgetItem* door = m_panel->FindDeviceItem(5, 2);
        QVERIFY(door);
        m_panel->hide();
        m_panel->show();
        QCOMPARE(m_panel->FindDeviceItem(5, 2), door);
        QCOMPARE(m_panel->Items().DeviceCount(), 2); // Door and 10.0.0.7, made with their group
    }

    void typeRules()
    {
        QVERIFY(m_panel->m_radioRecord->isChecked());
        QCOMPARE(m_panel->m_cmbsearchtype->currentIndex(), 1);
        QCOMPARE(m_panel->RecordType(), 4);
        m_panel->m_radioRecord->click();
        QCOMPARE(m_panel->RecordType(), 3);
        QCOMPARE(m_panel->m_cmbsearchtype->count(), 4);
        m_panel->m_radioPicture->click();
        QCOMPARE(m_panel->RecordType(), 14);
        QCOMPARE(m_panel->m_cmbsearchtype->count(), 3);
        m_panel->m_cmbsearchtype->setCurrentIndex(2);
        QCOMPARE(m_panel->RecordType(), 12);
    }

    void refusedSearchesStillClearTheResults_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("end not after start")
            << true << QTime(0, 0) << QStringLiteral("Tip.The set time is error!");
        QTest::newRow("a device, not a channel")
            << false << QTime(23, 0) << QStringLiteral("Tip.Please select one channel to search!");
    }
    void refusedSearchesStillClearTheResults()
    {
        QFETCH(bool, channel);
        QFETCH(QTime, to);
        QFETCH(QString, message);
        m_panel->m_timeEnd->setTime(to);
        m_panel->m_deviceTree->setCurrentItem(channel ? Channel(5, 0) : m_panel->FindDeviceItem(5, 2));
        QSignalSpy cleared(m_panel.get(), &CLocalRecordSearchWidget::sig_ClearResult);
        QSignalSpy searched(m_panel.get(), &CLocalRecordSearchWidget::sig_Searched);
        m_panel->m_btnSearch->click();
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(searched.size(), 0);
        QCOMPARE(m_catch->asked, QStringList{message});
    }

    // Files that were deleted by hand drop out of the result and of the index.
    void seededIndexGivesTheFilesThatExist()
    {
        Seed(5, 0, QTime(8, 0), 4, false, true);
        Seed(5, 0, QTime(9, 0), 4, false, false);
        Seed(5, 0, QTime(10, 0), 4, false, true);
        Seed(5, 0, QTime(11, 0), 3, false, true); // another table
        Seed(5, 1, QTime(8, 0), 4, false, true);  // another channel
        m_panel->m_deviceTree->setCurrentItem(Channel(5, 0));
        QSignalSpy records(m_panel.get(), &CLocalRecordSearchWidget::sig_InsertRecords);
        QSignalSpy searched(m_panel.get(), &CLocalRecordSearchWidget::sig_Searched);
        QSignalSpy shown(m_panel.get(), &CLocalRecordSearchWidget::sig_showSearchResult);
        m_panel->m_btnSearch->click();
        QCOMPARE(records.size(), 1);
        const auto result = records[0][0].value<RZ_Record_Result_Info>();
        QCOMPARE(result.totalCount, 2);
        QCOMPARE(result.entries[0].startTime, qint32(QDateTime(kDay, QTime(8, 0)).toSecsSinceEpoch()));
        QCOMPARE(int(result.entries[1].local), 1);
        QCOMPARE(searched[0][2].toString(), QStringLiteral("2024.03.01 00:00:00-2024.03.01 23:59:59"));
        QCOMPARE(searched[0][3].toInt(), 1);
        QCOMPARE(shown.size(), 1);
        const Record_Query_Cond& c = m_panel->Condition();
        QCOMPARE(c.standAlone, 1);
        QCOMPARE(QString::fromUtf8(c.address), QStringLiteral("10.0.0.5"));
        QCOMPARE(c.recordType, 4);
        QCOMPARE(c.maxCount, 320);

        m_panel->m_radioPicture->click();
        m_panel->m_btnSearch->click();
        QCOMPARE(records.size(), 1);
        QCOMPARE(searched.size(), 2);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(m_catch->asked, QStringList{QStringLiteral("Tip.There is no picture!")});
    }

    // The position timer ticks only while its window shows: a hidden playback window has no
    // slider to move.
    void positionTimerTicksOnlyWhileItsWindowShows()
    {
        QWidget window;
        auto* panel = new CLocalRecordSearchWidget(&window);
        QVERIFY(!panel->IsReportingPosition());
        window.show();
        QVERIFY(panel->IsReportingPosition());
        panel->hide(); // another page of the window: its panes still play
        QVERIFY(panel->IsReportingPosition());
        window.hide();
        QVERIFY(!panel->IsReportingPosition());
        window.show();
        QVERIFY(panel->IsReportingPosition());
    }

    void positionTimerReportsOnlyALocalFile()
    {
        QSignalSpy pose(m_panel.get(), &CLocalRecordSearchWidget::sig_setWndPose);
        m_panel->ReportPlayPosition();
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            context->PlaybackPane(0)->nPlayType = 2;
        }
        m_panel->ReportPlayPosition();
        QCOMPARE(pose.size(), 0);
        // A local file without a decode channel (none are made here) reports nothing either.
        {
            CAppContext* context = CAppContext::GetInstance();
            QMutexLocker lock(&context->PaneMutex());
            context->PlaybackPane(0)->nPlayType = 3;
        }
        m_panel->ReportPlayPosition();
        QCOMPARE(pose.size(), 0);
    }
};

QTEST_MAIN(LocalRecordSearchTest)
#include "tst_CLocalRecordSearchWidget.moc"
