// Times the lower half of the device table page: filling the search table from N stored LAN
// search results of three families (a tenth of them reported twice, which the table folds into
// one row), and Add selected in automatic mode for the rows; against storing the same search
// records and adding the same devices in the data store alone. Prints the times and, last, the
// ratios page / store.
// Usage: searchtable_bench [rows, at most 499]
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "ui/devmanage/CDeviceAddPage.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace
{
bool WriteStore(const QString& root)
{
    const QString user = root + QStringLiteral("/admin");
    QDir().mkpath(user);
    QFile data(user + QStringLiteral("/data.xml"));
    QFile info(user + QStringLiteral("/userinfo.xml"));
    if (!data.open(QIODevice::WriteOnly) || !info.open(QIODevice::WriteOnly))
    {
        return false;
    }
    data.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"10\" />\n<OrgInfo>\n"
               "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\" />\n</OrgInfo>\n<DeviceInfo>\n"
               "</DeviceInfo>\n<VideoChannelInfo />\n");
    info.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo UserName=\"admin\" UserPassword=\"\" "
               "UserID=\"1\" UserType=\"1\" UserPower=\"255\" />\n");
    return true;
}

Search_Dev_Info Record(int i, int net)
{
    Search_Dev_Info rec{};
    const int family = 3 + i % 3;
    // Every tenth device is reported by a second family as well, under another address.
    const int mac = (i % 10 == 9) ? i - 1 : i;
    CopyTextField(rec.ip, sizeof rec.ip,
                  QStringLiteral("10.%1.%2.%3").arg(net).arg(i / 250).arg(i % 250 + 1));
    CopyTextField(rec.mac, sizeof rec.mac, QStringLiteral("00:00:%1").arg(mac, 6, 16, QLatin1Char('0')));
    CopyTextField(rec.user, sizeof rec.user, "admin");
    rec.port = 8000;
    rec.devClass = 2;
    rec.fac = family;
    return rec;
}

double Ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rows = qBound(2, argc > 1 ? QByteArray(argv[1]).toInt() : 400, CDeviceAddPage::kMaxAddRows);
    QTemporaryDir dir;
    if (!dir.isValid() || !WriteStore(dir.path()))
    {
        std::fprintf(stderr, "could not write the store\n");
        return 1;
    }
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(dir.path());
    data->SetCurrentUser(QStringLiteral("admin"));
    data->LoadAll();
    CMainWidget::Options options;
    options.loadPlugins = false;
    options.startBackup = false;
    options.storageIndex = false;
    options.startMessageThread = false;
    auto* main = new CMainWidget(nullptr, options);
    main->Pump().SetCommandSink([](const AppMessage&) {});

    // The store alone: the search records, then the devices.
    QElapsedTimer timer;
    timer.start();
    data->ClearSearchResults();
    for (int i = 0; i < rows; ++i)
    {
        data->StoreSearchResults(Record(i, 1));
    }
    const double storeRecordsMs = Ms(timer);
    timer.restart();
    int storeAdded = 0;
    for (int i = 0; i < rows; ++i)
    {
        DEVICE_INFO dev;
        const Search_Dev_Info rec = Record(i, 2);
        CopyTextField(dev.Adress, TextOfField(rec.ip, sizeof rec.ip));
        CopyTextField(dev.MAC, TextOfField(rec.mac, sizeof rec.mac) + QStringLiteral("-s"));
        dev.Port = rec.port;
        storeAdded += data->AddDevice(&dev) > 0 ? 1 : 0;
    }
    const double storeAddMs = Ms(timer);

    // The page: the table from the records stored above, then Add selected for its rows.
    CDeviceAddPage page;
    timer.restart();
    page.FillSearchTable(-1);
    const double fillMs = Ms(timer);
    const int tableRows = page.m_searchtableWidget->rowCount();
    page.radio_All->setChecked(true);
    page.m_ckAll->setChecked(true);
    page.slot_SelectAll(true);
    const int before = data->DeviceIds().size();
    timer.restart();
    page.slot_OnaddSelected();
    const double addMs = Ms(timer);
    const int pageAdded = data->DeviceIds().size() - before;

    std::printf("search table: %d records, %d rows: page %.2f ms, store %.2f ms\n", rows, tableRows, fillMs,
                storeRecordsMs);
    std::printf("add selected: page %d devices %.2f ms, store %d devices %.2f ms\n", pageAdded, addMs,
                storeAdded, storeAddMs);
    std::printf("ratio page/store: search table %.1f, add selected %.1f\n",
                storeRecordsMs > 0 ? fillMs / storeRecordsMs : 0.0,
                storeAddMs > 0 ? addMs / storeAddMs : 0.0);
    delete main; // releases the data store
    return 0;
}
