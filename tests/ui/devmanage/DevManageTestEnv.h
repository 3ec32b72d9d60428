// Helpers of the device-management widget tests: the fixture store loaded as "admin" from a
// temporary copy, registered plugin kinds, a quiet main window whose posted records are kept,
// the operator-log lines written into the user-interface queue, answers to the shared seams, and
// the set-up every page test starts from.
#pragma once

#include "app/CAppContext.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/QuietOptions.h"
#include "tests/common/StoreFixture.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace DevManageTest
{
using FixtureTree::CopyTree;
using FixtureTree::ReadFile;
using FixtureTree::WriteFile;

// Plugin kinds 1 to 14 (Info "Kind<n>") as the plugin host registers them from SDKInfo.xml.
inline void RegisterKinds(const QList<int>& keys = {1, 2, 3, 4, 5, 6, 7, 9, 10, 14})
{
    for (int key : keys)
    {
        SdkTypeInfo info;
        info.fac = key;
        CopyTextField(info.Info, QStringLiteral("Kind%1").arg(key));
        CDataCenter::GetInstance()->RegisterSdkType(key, info);
    }
}

// Copies the fixture users folder (and, when given, a global Config.ini with extra lines) and
// loads it as user "admin".
inline bool LoadStore(const QTemporaryDir& dir, const QString& globalConfigExtra = QString())
{
    QDir(dir.path()).removeRecursively();
    if (!CopyTree(QStringLiteral(VISTREL_TEST_FIXTURES "/devmanage/users"), dir.path()))
    {
        return false;
    }
    if (!globalConfigExtra.isEmpty())
    {
        QFile config(dir.path() + QStringLiteral("/Config.ini"));
        if (!config.open(QIODevice::Append))
        {
            return false;
        }
        config.write(globalConfigExtra.toUtf8());
    }
    if (!StoreFixture::LogIn(dir.path()))
    {
        return false;
    }
    RegisterKinds();
    return true;
}

// A main window that starts nothing and keeps every record posted through it. Its destructor
// releases the data store, as the real one does.
class QuietMain
{
public:
    QuietMain() : m_main(std::make_unique<CMainWidget>(nullptr, QuietOptions()))
    {
        m_main->Pump().SetCommandSink([this](const AppMessage& msg) { posted << msg; });
    }
    CMainWidget* operator->() const { return m_main.get(); }
    CMainWidget* get() const { return m_main.get(); }
    QList<AppMessage> posted;

private:
    std::unique_ptr<CMainWidget> m_main;
};

// The operator-log lines in the user-interface queue (taken out of it), oldest first.
inline QStringList TakeLogLines()
{
    QStringList lines;
    AppMessage msg;
    while (CAppContext::GetInstance()->TakeFirstMessage(msg) == 0)
    {
        if (msg.nCode == UI_LOG_INFO && msg.nParam2 == 10)
        {
            lines << TextOfField(msg.szText1, sizeof msg.szText1);
        }
    }
    return lines;
}

// Answers every question with `answer`, noting its text key; both must outlive the hook.
inline void RecordQuestions(QStringList& asked, const int& answer)
{
    UiSeams::SetAskHook(
        [&asked, &answer](const UiSeams::Question& q)
        {
            asked << q.textKey;
            return answer;
        });
}

// What every page test starts from: the fixture store loaded as "admin", a quiet main window, each
// question answered with m_answer (1 until the test says otherwise) and its text key kept in
// m_asked, and the operator log emptied. A test class derives from it beside QObject, calls
// SetUpPage() from init() and TearDownPage() from cleanup().
class PageFixture
{
protected:
    bool SetUpPage()
    {
        if (!m_dir.isValid() || !LoadStore(m_dir))
        {
            return false;
        }
        m_main = std::make_unique<QuietMain>();
        m_asked.clear();
        m_answer = 1;
        RecordQuestions(m_asked, m_answer);
        TakeLogLines();
        return true;
    }
    void TearDownPage()
    {
        UiSeams::ResetHooks();
        m_main.reset(); // releases the data store
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QuietMain> m_main;
    QStringList m_asked;
    int m_answer = 1;
};

// Stored device fields, for short comparisons.
struct DeviceView
{
    QString name, address, mac, user, password;
    int port = 0, type = 0, fac = 0, bIp = 0, org = 0, total = 0;
};
inline bool ReadDevice(int id, DeviceView& out)
{
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id);
    if (!dev)
    {
        return false;
    }
    out.name = TextOfField(dev->DevName, sizeof dev->DevName);
    out.address = TextOfField(dev->Adress, sizeof dev->Adress);
    out.mac = TextOfField(dev->MAC, sizeof dev->MAC);
    out.user = TextOfField(dev->UserName, sizeof dev->UserName);
    out.password = TextOfField(dev->PassWord, sizeof dev->PassWord);
    out.port = dev->Port;
    out.type = dev->DevType;
    out.fac = dev->DevFac;
    out.bIp = dev->bIp;
    out.org = dev->OrgID;
    out.total = dev->TotalChannel;
    dev->Release();
    return true;
}
} // namespace DevManageTest
