// What the playback end-to-end suites share: the client started on the demo tree with the playback
// pages registered, every question answered yes and noted, downloads going to a folder of the
// run's own; the playback page opened as the operator opens it, its panels, result rows and panes.
#pragma once

#include "E2eClient.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "data/CDataCenter.h"
#include "panegrid/CTessel.h"
#include "sim/simdevice/SimHub.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/playback/CDevRecordSearchWidget.h"
#include "ui/playback/CPlayBackDlg.h"
#include "ui/playback/CSearchResultFrame.h"
#include "ui/playback/PlaybackPages.h"
#include "widgets/CPictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QMutex>
#include <QObject>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace PlaybackClient
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kHall = 15;  // the demo's hall recorder: two channels with recordings of each type
constexpr int kFront = 10; // the demo's front recorder: four channels recording half of every hour

// A time of the day that the demo's recordings lie on (the searches ask for that day).
inline QDateTime Today(int h, int m, int s)
{
    return QDateTime(E2eClient::RecordingDay(), QTime(h, m, s));
}
} // namespace PlaybackClient

// The base of the playback suites' test objects.
class PlaybackSuite : public QObject
{
protected:
    E2eClient m_client;
    CPlayBackDlg* m_dlg = nullptr;
    QStringList m_asked;
    QStringList m_askedTexts; // the texts of the boxes in m_asked, as shown

    // For initTestCase.
    void Start()
    {
        E2eClient::Options options;
        options.beforeWindow = [] { PlaybackPages::Register(); };
        options.afterWindow = [this](CMainWidget*)
        {
            UiSeams::SetAskHook(
                [this](const UiSeams::Question& q)
                {
                    m_asked << q.textKey;
                    m_askedTexts << q.text;
                    return 1;
                });
        };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        CDataCenter::GetInstance()->Settings().Storage.RemoteRecordPath =
            m_client.Root() + QStringLiteral("/downloads");
        m_dlg = qobject_cast<CPlayBackDlg*>(m_client.Main()->Page(CMainWidget::PagePlayback));
        QVERIFY(m_dlg);
    }

    // The playback tab, clicked once the devices are online: the device record page lists the hall
    // recorder's channels, its tree opened.
    void OpenPage()
    {
        QTest::mouseClick(m_client.Main()->tabpage_PlayBack, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->isVisible(), PlaybackClient::kBoundMs);
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
        // The devices that come online appear in the device record page.
        QTRY_VERIFY_WITH_TIMEOUT(Panel()->FindDeviceItem(PlaybackClient::kHall, 1) &&
                                     Panel()->FindDeviceItem(PlaybackClient::kHall, 1)->childCount() == 2,
                                 PlaybackClient::kBoundMs);
        Panel()->m_deviceTree->expandAll();
    }

    CDevRecordSearchWidget* Panel() const { return m_dlg->DeviceRecordPanel(); }
    CSearchResultFrame* Frame() const { return m_dlg->ResultFrame(); }
    QTableWidget* Rows() const { return Frame()->m_tableWidget; }
    CPlayWndInfo* Pane(int i) const { return CAppContext::GetInstance()->PlaybackPane(i); }
    int PaneKind(int i) const
    {
        QMutexLocker lock(&CAppContext::GetInstance()->PaneMutex());
        return Pane(i)->nPlayType;
    }
    QImage GrabPane(int i) const
    {
        auto* surface = static_cast<QWidget*>(m_dlg->Grid()->GetHWND(i));
        return surface ? surface->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    static qint64 LargestFile(const QString& folder, const QString& pattern = QStringLiteral("*"))
    {
        qint64 largest = -1;
        QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            it.next();
            largest = std::max(largest, it.fileInfo().size());
        }
        return largest;
    }
    void ClickBox(int channel, int device = PlaybackClient::kHall)
    {
        QCheckBox* box = Panel()->CheckBoxOf(Panel()->ChannelItem(device, channel));
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    }
    // Searches today's records of the checked channels with the type of that list index, and
    // waits until every channel has answered: a plugin runs one record query at a time.
    void Search(int typeIndex)
    {
        Panel()->m_cmbsearchtype->setCurrentIndex(typeIndex);
        simdev::SimHub::Instance().ClearCalls();
        QSignalSpy done(Panel(), &CDevRecordSearchWidget::sig_EnableSearch);
        QTest::mouseClick(Panel()->m_btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), PlaybackClient::kBoundMs);
    }
};
