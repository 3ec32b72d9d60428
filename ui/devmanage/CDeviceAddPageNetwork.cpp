// The device-adding page's network changes of found devices: the address editor, the one-key
// address choice for Marq cameras and the answers of both.
#include "CDeviceAddPage.h"

#include "CChangeDeviceNetWidget.h"

#include "core/CInitLanguage.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "device/CConfigureHandle.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"

#include <QPointer>
#include <QTableWidget>
#include <QThread>

#include <cstring>

namespace
{
constexpr int kGatewayOffset = 72; // in the network block: four bytes in dotted order
} // namespace

void CDeviceAddPage::slot_ChangeDevNetInfo()
{
    const int row = m_searchtableWidget->currentRow();
    // With nothing selected currentRow is -1, item gives null and the user is asked to choose a
    // device.
    if (!m_searchtableWidget->item(row, ColName) || !m_searchtableWidget->item(row, ColAddress))
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select a device!"));
        return;
    }
    ChangeNetOfRow(row);
}

void CDeviceAddPage::slot_SearchItemDbClicked(QTableWidgetItem* item)
{
    if (item && m_searchtableWidget->item(item->row(), ColAddress))
    {
        ChangeNetOfRow(item->row());
    }
}

// The row must have an address cell, which both callers check. The shown address is the key to the
// stored record, the dialog edits that record's settings, and the request goes to
// CConfigureHandle; the table changes only once slot_ChangeDevInfoResult has the answer.
void CDeviceAddPage::ChangeNetOfRow(int row)
{
    Search_Dev_Info rec{};
    CopyTextField(rec.ip, sizeof rec.ip, m_searchtableWidget->item(row, ColAddress)->text());
    // Only families 0 and 10 go on to the dialog; for others, or when the record is gone, nothing
    // happens.
    if (CDataCenter::GetInstance()->FindSearchResultByIp(rec) != 0 || (rec.fac != 0 && rec.fac != 10))
    {
        return;
    }
    CChangeDeviceNetWidget dialog;
    dialog.SetSearchInfo(rec);
    if (UiSeams::Exec(&dialog) != QDialog::Accepted)
    {
        return;
    }
    LOGININFO login;
    // The row travels with the request and comes back as a hint for RowShowingAddress.
    login.tag = row;
    login.fac = rec.fac;
    // This is the address before the change, by which the answer finds both the stored record and
    // the table row.
    CopyTextField(login.ip, sizeof login.ip, TextOfField(rec.ip, sizeof rec.ip));
    login.port = rec.port;
    // The whole field is copied, so the dialog's buffers must be at least as long as those of
    // LOGININFO.
    std::memcpy(login.user, dialog.m_userName, sizeof login.user);
    std::memcpy(login.password, dialog.m_password, sizeof login.password);
    CConfigureHandle::GetInstance()->SetDeviceNetCfg(dialog.m_netCfg, login);
}

int CDeviceAddPage::RowShowingAddress(int hint, const QString& address) const
{
    // The table may have been rebuilt since the request left: the row index is only a hint.
    auto shows = [&](int row)
    {
        const QTableWidgetItem* cell = m_searchtableWidget->item(row, ColAddress);
        return cell && cell->text() == address;
    };
    // If the hint is 4 but the address now stands in row 9, the walk below returns 9. A hint
    // outside the table is harmless, as item gives null for it.
    if (shows(hint))
    {
        return hint;
    }
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        if (shows(r))
        {
            return r;
        }
    }
    return -1;
}

void CDeviceAddPage::slot_ChangeDevInfoResult(int result, LOGININFO login, RZ_NET_CONFIGURE net)
{
    if (result != 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Change device net info error!"));
        return;
    }
    const QString oldIp = TextOfField(login.ip, sizeof login.ip);
    const QString newIp = TextOfField(net.ip, sizeof net.ip);
    // The store is updated under the old address along with the row. ChangeNetOfRow looks records
    // up by the cell's text, so a cell changed alone would no longer lead to its record.
    CDataCenter::GetInstance()->UpdateSearchResultNet(login.ip, net);
    const int row = RowShowingAddress(login.tag, oldIp);
    if (row >= 0)
    {
        m_searchtableWidget->item(row, ColAddress)->setText(newIp);
        if (QTableWidgetItem* port = m_searchtableWidget->item(row, ColPort))
        {
            port->setText(QString::number(net.port));
        }
        if (QTableWidgetItem* first = m_searchtableWidget->item(row, ColName))
        {
            first->setText(newIp);
        }
    }
    if (g_pMainWidget)
    {
        g_pMainWidget->ShowTipMessage(
            Tr(QStringLiteral("Tip.The Net information of selected device has been changed successfully")),
            true);
    }
}

void CDeviceAddPage::slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, RZ_CONFIG_NET_COMMON block)
{
    if (result != 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Change IP Failed!"));
        return;
    }
    CDataCenter::GetInstance()->UpdateSearchResultNetOverNet(login.ip, block.bytes);
    // The four address bytes lie in dotted order, so they are printed from first to last without
    // swapping.
    const quint8* a = block.bytes + RZ_CONFIG_NET_COMMON_IPV4_OFFSET;
    const QString newIp = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    const int row = RowShowingAddress(login.tag, TextOfField(login.ip, sizeof login.ip));
    // If the device is no longer listed, only the store keeps the change. The port cell is left
    // alone, as this change concerns the address.
    if (row >= 0)
    {
        m_searchtableWidget->item(row, ColAddress)->setText(newIp);
        if (QTableWidgetItem* first = m_searchtableWidget->item(row, ColName))
        {
            first->setText(newIp);
        }
    }
    if (g_pMainWidget)
    {
        g_pMainWidget->ShowTipMessage(
            Tr(QStringLiteral("Tip.The IP of selected IPC has been changed successfully")), true);
    }
}

QString CDeviceAddPage::LocalIPv4Address(const QString& cameraIp) const
{
    // Without a provider the list is empty, and so is the result.
    const QList<QNetworkAddressEntry> entries =
        m_localAddresses ? m_localAddresses() : QList<QNetworkAddressEntry>();
    quint32 camera = 0;
    const bool haveCamera = ParseDottedIpv4(cameraIp, &camera);
    QString first;
    for (const QNetworkAddressEntry& entry : entries)
    {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
        {
            continue;
        }
        const quint32 mask = entry.netmask().toIPv4Address();
        // A zero mask would make the comparison below true for whatever camera address is given.
        if (mask == 0)
        {
            continue;
        }
        // Under a mask of 24 one bits the first three octets must agree. The first entry that
        // matches wins, even if an earlier one was noted as fallback.
        if (haveCamera && (mask & ip.toIPv4Address()) == (mask & camera))
        {
            return ip.toString();
        }
        if (first.isEmpty())
        {
            first = ip.toString();
        }
    }
    return first;
}

// Gathers a job for each checked row that qualifies, then lets one worker thread look for free
// addresses. The worker gets copies of all it needs and touches no widget; SendOneKeyChoice sends
// each request from the page's own thread.
void CDeviceAddPage::slot_OnSetIPC()
{
    if (m_oneKeyThread)
    {
        return; // one run at a time
    }
    m_overNetCfg = RZ_CONFIG_NET_COMMON();
    struct Job
    {
        int row;
        Search_Dev_Info rec;
        quint32 subnet; // a.b.c.0 of the local address
    };
    QList<Job> jobs;
    for (int r = 0; r < m_searchtableWidget->rowCount(); ++r)
    {
        const QTableWidgetItem* first = m_searchtableWidget->item(r, ColName);
        const QTableWidgetItem* address = m_searchtableWidget->item(r, ColAddress);
        if (!first || first->checkState() != Qt::Checked || !address)
        {
            continue;
        }
        Search_Dev_Info rec{};
        CopyTextField(rec.ip, sizeof rec.ip, address->text());
        if (CDataCenter::GetInstance()->FindSearchResultByIp(rec) != 0)
        {
            continue; // its record is gone: nothing of another camera's must be sent for it
        }
        // Qualified by what the device said of itself, not by the translated cell texts.
        if (rec.fac != 0 || rec.devClass != 2)
        {
            UiSeams::Warn(QStringLiteral("Tip.Please Select the IPC of Marq!"));
            continue;
        }
        quint32 local = 0;
        if (!ParseDottedIpv4(LocalIPv4Address(TextOfField(rec.ip, sizeof rec.ip)), &local))
        {
            UiSeams::Warn(QStringLiteral("Tip.There is no local network address to choose from!"));
            // Leaves before the worker is started, so jobs already gathered are dropped and no
            // camera is changed.
            return;
        }
        // Clears the last octet, so a local address ending in 37 gives a subnet ending in 0. The
        // search covers these 256 addresses whatever the netmask says.
        jobs.append({r, rec, local & 0xFFFFFF00u});
    }
    if (jobs.isEmpty())
    {
        return;
    }
    // The flag is shared, so the worker's copy stays valid even if the page lets go of its own.
    m_oneKeyCancel = std::make_shared<std::atomic<bool>>(false);
    auto cancel = m_oneKeyCancel;
    Pinger pinger = m_pinger;
    QPointer<CDeviceAddPage> page(this);
    // Up to 253 pings per camera: they run on a worker, each choice comes back to this thread.
    m_oneKeyThread = QThread::create(
        [jobs, cancel, pinger, page]
        {
            // Carried from camera to camera. If 2 answers and 3 does not, the first camera gets 3
            // and the second starts at 4; starting at 2 again could give both the same address, as
            // the first may not have moved yet.
            int next = 2;
            for (const Job& job : jobs)
            {
                quint32 chosen = 0;
                // The flag is read before each ping, so a cancelled run ends after the ping in
                // progress. When nothing is free up to 254, chosen stays 0.
                for (int octet = next; octet <= 254 && !cancel->load(); ++octet)
                {
                    const quint32 candidate = job.subnet | static_cast<quint32>(octet);
                    if (pinger(QHostAddress(candidate).toString()) == 0)
                    {
                        chosen = candidate;
                        next = octet + 1;
                        break;
                    }
                }
                if (cancel->load())
                {
                    return;
                }
                // The third octet of the subnet, which SendOneKeyChoice writes into the gateway.
                const quint8 third = static_cast<quint8>(job.subnet >> 8);
                // Queued, because the warning box and m_overNetCfg belong to the page's thread.
                // The worker goes on to the next camera without waiting for the request to be
                // sent.
                QMetaObject::invokeMethod(
                    page,
                    [page, job, chosen, third] { page->SendOneKeyChoice(job.row, job.rec, chosen, third); },
                    Qt::QueuedConnection);
            }
        });
    connect(m_oneKeyThread, &QThread::finished, this,
            [this]
            {
                m_oneKeyThread->deleteLater();
                // OneKeyRunning and the check at the top of slot_OnSetIPC go by this pointer, so a
                // new run can start only after it is cleared.
                m_oneKeyThread = nullptr;
            });
    m_oneKeyThread->start();
}

void CDeviceAddPage::SendOneKeyChoice(int row, const Search_Dev_Info& rec, quint32 address,
                                      quint8 gatewayThird)
{
    if (address == 0)
    {
        // Every candidate answered: the bytes would name a device that is there.
        UiSeams::Warn(QStringLiteral("Tip.Change IP Failed!"));
        return;
    }
    // Starts from the block the camera reported in the search, so that the bytes not changed below
    // go back as they were.
    std::memcpy(m_overNetCfg.bytes, rec.netBlock, sizeof m_overNetCfg.bytes);
    quint8* ip = m_overNetCfg.bytes + RZ_CONFIG_NET_COMMON_IPV4_OFFSET;
    // The highest byte goes first: 0x0A000114 is written as 10, 0, 1, 20.
    ip[0] = static_cast<quint8>(address >> 24);
    ip[1] = static_cast<quint8>(address >> 16);
    ip[2] = static_cast<quint8>(address >> 8);
    ip[3] = static_cast<quint8>(address);
    // Only the third of the gateway's four bytes, at index 74, is changed to follow the new
    // subnet; the other three stay as reported.
    m_overNetCfg.bytes[kGatewayOffset + 2] = gatewayThird;
    LOGININFO login;
    login.tag = row;
    login.fac = rec.fac;
    // The request still goes out under the camera's present address, which the answer needs to
    // find its record and row.
    CopyTextField(login.ip, sizeof login.ip, TextOfField(rec.ip, sizeof rec.ip));
    login.port = rec.port;
    std::memcpy(login.user, rec.user, sizeof login.user);
    std::memcpy(login.password, rec.password, sizeof login.password);
    CConfigureHandle::GetInstance()->SetConfigOverNet(m_overNetCfg, login);
}

// Takes the records from the saved request, where szText2 holds the login and szText1 the
// settings, and only the result code from the answer. The signal carries them by value, so the
// slot does not depend on the messages' lifetime.
void CDeviceAddPage::OnChangeDevInfoResult(const AppMessage& request, const AppMessage& answer)
{
    LOGININFO login;
    RZ_NET_CONFIGURE net{};
    std::memcpy(&login, request.szText2, sizeof login);
    std::memcpy(&net, request.szText1, sizeof net);
    emit sig_ChangeDevInfoResult(answer.nResult, login, net);
}

void CDeviceAddPage::OnChangeOverNetDevInfoResult(const AppMessage& request, const AppMessage& answer)
{
    LOGININFO login;
    std::memcpy(&login, request.szText2, sizeof login);
    RZ_CONFIG_NET_COMMON block;
    // Only the raw bytes are copied, in the layout SendOneKeyChoice filled; the slot reads the new
    // address back at the same offset.
    std::memcpy(block.bytes, request.szText1, sizeof block.bytes);
    emit sig_ChangeOverNetDevInfoResult(answer.nResult, login, block);
}
