// A user without the PTZ right, end to end under a real X display: the side panel shows no PTZ
// section and the menu of a pane with live video offers no PTZ by mouse, while the devices still
// go online and play.
#include "E2eClient.h"

#include "data/CDataCenter.h"
#include "ui/liveview/CDisplayWidget.h"
#include "ui/liveview/CRTMonitorOption.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CElasticWnd.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

#include <memory>

namespace
{
constexpr int kBoundMs = E2eClient::kBoundMs;
constexpr int kRecorder = 10;    // the demo's four-channel recorder
constexpr int kMenuMousePtz = 2; // the pane menu's "PTZ by mouse" action
constexpr int kAllButPtz = 0xFB; // every right but PTZ control (bit 2)
} // namespace

class tst_PtzRightEndToEnd : public QObject
{
    Q_OBJECT

private:
    E2eClient m_client;

private slots:
    void initTestCase()
    {
        E2eClient::Options options;
        options.beforeWindow = []
        {
            // The operator is a user with every right but PTZ control, seeing the demo's devices.
            CDataCenter* data = CDataCenter::GetInstance();
            const QString users = QFileInfo(data->GlobalConfigPath()).absolutePath();
            QDir().mkpath(users + QStringLiteral("/guard"));
            QFile info(users + QStringLiteral("/guard/userinfo.xml"));
            QVERIFY(info.open(QIODevice::WriteOnly));
            info.write(
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"guard\" "
                               "PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserID=\"2\" "
                               "UserType=\"0\" UserPower=\"%1\" />\n")
                    .arg(kAllButPtz)
                    .toUtf8());
            info.close();
            QVERIFY(QFile::copy(users + QStringLiteral("/admin/data.xml"),
                                users + QStringLiteral("/guard/data.xml")));
            QVERIFY(data->SetCurrentUser(QStringLiteral("guard")));
            data->LoadAll();
        };
        options.afterWindow = [](CMainWidget*)
        { UiSeams::SetAskHook([](const UiSeams::Question&) { return 1; }); };
        QVERIFY2(m_client.Start(options), qPrintable(m_client.Error()));
        QVERIFY(!CDataCenter::GetInstance()->HasRight(2));
    }
    void cleanupTestCase() { m_client.Stop(); }

    void noPtzSectionAndNoMousePtz()
    {
        auto* panel = qobject_cast<CRTMonitorOption*>(m_client.Main()->Page(CMainWidget::PageMonitorOption));
        QVERIFY(panel);
        QVERIFY(panel->deviceSection()->isVisible());
        QVERIFY(!panel->ptzSection()->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(m_client.Online(kRecorder, 4), kBoundMs);
        m_client.Screen()->slot_setActiveWnd(0);
        QVERIFY(m_client.DoubleClickChannel(kRecorder, 1));
        QTRY_VERIFY_WITH_TIMEOUT(m_client.PaneLive(0, kRecorder, 1), kBoundMs);
        QVERIFY(m_client.WaitVideo(0));
        std::unique_ptr<QMenu> menu(m_client.Screen()->BuildMenu(0));
        QVERIFY(menu);
        QList<int> ids;
        for (QAction* action : menu->actions())
        {
            if (action->data().isValid())
            {
                ids << action->data().toInt();
            }
        }
        QVERIFY(ids.size() >= 4); // record, close, close all, region zoom
        QVERIFY(!ids.contains(kMenuMousePtz));
    }
};

QTEST_MAIN(tst_PtzRightEndToEnd)
#include "tst_PtzRightEndToEnd.moc"
