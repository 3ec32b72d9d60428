// The log search of the alarm information dialog and the device list it keeps in step with the
// data store.
#include "ui/alarms/CAlarmNoticeWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "data/CUserListXml.h"
#include "data/SystemSettings.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "ui/alarms/AlarmCommon.h"
#include "ui/liveview/CDeviceComboModel.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace
{
QString FullTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// For these types the channel list is disabled and a result line leaves out its channel part.
bool HasNoChannel(int alarmType)
{
    return alarmType == 4 || alarmType == 5 || alarmType == 7;
}

} // namespace

// ---- log search

void CAlarmNoticeWidget::FillUserCombo()
{
    // Cleared before the checks, so each early return leaves the list without entries. The
    // searches then pass an empty user name, which is also the case for a user who is not an
    // administrator, whose list stays hidden.
    m_cmbUser->clear();
    CDataCenter* data = CDataCenter::GetInstance();
    if (!QDir(data->UserRoot()).exists())
    {
        UiSeams::Warn(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    const bool admin = data->IsAdmin();
    m_lbUser->setVisible(admin);
    m_cmbUser->setVisible(admin);
    if (!admin)
    {
        return;
    }
    const QString adminName = QString::fromLatin1(kAdminUserName);
    m_cmbUser->addItem(adminName, adminName);
    CUserListXml* users = data->UserBlock();
    if (!users)
    {
        return;
    }
    UserListEntry user;
    // The list is walked with a first/next pair that returns 0 for as long as it delivers a user;
    // another value ends the loop.
    for (int r = users->GetFirstUser(user); r == 0; r = users->GetNextUser(user))
    {
        const QString name = TextOfField(user.UserName, sizeof user.UserName);
        // The administrator was added above, so an entry of that name in any letter case is
        // skipped. The item's data keeps the name as stored, because the searches use the data and
        // not the one-line text shown.
        if (name.compare(adminName, Qt::CaseInsensitive) != 0)
        {
            m_cmbUser->addItem(ShownText::Line(name), name);
        }
    }
}

int CAlarmNoticeWidget::FindDeviceItem(long id) const
{
    return m_devices ? m_devices->RowOf(id) : -1;
}

// Clears the list before looking up the device, so an unknown device leaves it empty and not with
// the channels of the one before.
void CAlarmNoticeWidget::FillChannels(int devId, int alarmType)
{
    m_cmbChannel->clear();
    DeviceFields dev;
    if (!AlarmCommon::CopyDevice(devId, dev))
    {
        return;
    }
    // Type 0 counts the device's alarm inputs, the other types its channels. With a count of 4 the
    // list shows 1 to 4 and holds 0 to 3 as data, the numbering the log query gets.
    const int count = alarmType == 0 ? dev.AlarmChannel : dev.TotalChannel;
    for (int i = 0; i < count; ++i)
    {
        m_cmbChannel->addItem(QStringLiteral("%1").arg(i + 1), i);
    }
    m_cmbChannel->setCurrentIndex(count > 0 ? 0 : -1);
}

void CAlarmNoticeWidget::ShowSearchPanel()
{
    widget_2->setVisible(true);
    if (m_cmbDevice->currentIndex() >= 0)
    {
        FillChannels(m_cmbDevice->currentData().toInt(), m_searchAlarmType);
    }
    else
    {
        m_cmbChannel->clear();
    }
    const int code = m_cmbAlarmType->currentData().toInt();
    // The channel can be chosen only in an alarm search, and only for a type that has one.
    m_cmbChannel->setEnabled(m_searchKind == 0 && !HasNoChannel(code));
}

void CAlarmNoticeWidget::slot_cmbDevChange(int index)
{
    FillChannels(m_cmbDevice->itemData(index).toInt(), m_searchAlarmType);
}

void CAlarmNoticeWidget::slot_cmgTypeChange(int index)
{
    const int code = m_cmbAlarmType->itemData(index).toInt();
    m_cmbChannel->setEnabled(!HasNoChannel(code));
    // The channel list depends only on whether the type is 0, so it is rebuilt only when the
    // choice crosses that line. Going from 2 to 3 returns here and m_searchAlarmType stays 2,
    // which is enough to tell the two lists apart; going from 2 to 0 refills. The search itself
    // reads the type from the combo box.
    if ((code != 0 && m_searchAlarmType != 0) || code == m_searchAlarmType)
    {
        return;
    }
    m_cmbChannel->clear();
    if (m_cmbDevice->currentIndex() >= 0)
    {
        FillChannels(m_cmbDevice->currentData().toInt(), code);
    }
    m_searchAlarmType = code;
}

// The id is the kind of search: 0 shows the alarm fields, another value hides them. It is kept in
// m_searchKind, which decides the query when the search button is clicked.
void CAlarmNoticeWidget::slot_btnSearchInfo(int id)
{
    const bool alarm = id == 0;
    m_lbAlarmType->setVisible(alarm);
    m_cmbAlarmType->setVisible(alarm);
    m_cmbAlarmType->setEnabled(alarm);
    m_cmbDevice->setEnabled(alarm);
    m_lbChannel->setVisible(alarm);
    m_cmbChannel->setVisible(alarm);
    m_cmbChannel->setEnabled(alarm);
    widget_3->setVisible(alarm);
    m_searchKind = id;
}

void CAlarmNoticeWidget::slot_btnSearchClicked()
{
    // Old results go before anything is checked, so a refused or empty search leaves an empty
    // table.
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    if (m_searchKind == 1)
    {
        SearchOperatorLog();
    }
    else
    {
        SearchAlarmLog();
    }
}

// Returns -1 when a choice is missing, the times are out of order or there is no database;
// otherwise the count from the query. That count can be higher than the number of rows shown, as
// rows whose device has no label are skipped below.
int CAlarmNoticeWidget::SearchAlarmLog()
{
    const qint64 start = m_timeBeg->dateTime().toSecsSinceEpoch();
    const qint64 end = m_timeEnd->dateTime().toSecsSinceEpoch();
    if (m_cmbDevice->currentIndex() < 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select one device!"));
        return -1;
    }
    if (m_cmbAlarmType->currentIndex() < 0)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please select the search alarm type!"));
        return -1;
    }
    // Equal times are refused too, so the range is never empty.
    if (start >= end)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please make sure the search time is right!"));
        return -1;
    }
    AlarmLogQuery query;
    query.userName = m_cmbUser->currentIndex() >= 0 ? m_cmbUser->currentData().toString() : QString();
    query.device = m_cmbDevice->currentData().toInt();
    query.alarmType = m_cmbAlarmType->currentData().toInt();
    // Without a selected channel, as for a device that has none, the query gets -1.
    query.channel = m_cmbChannel->currentIndex() >= 0 ? m_cmbChannel->currentData().toInt() : -1;
    query.start = start;
    query.end = end;
    query.limit = kSearchLimit;
    std::vector<AlarmLogRow> rows;
    CProcessInfoDb* db = CDataCenter::GetInstance()->LogDatabase();
    const int count = db ? db->QueryAlarms(query, rows) : -1;
    // A failed query and one without hits give the same message; only the returned value tells
    // them apart.
    if (count < 1)
    {
        UiSeams::Warn(QStringLiteral("Tip.No log info!"));
        return count;
    }
    const bool channelPart = !HasNoChannel(query.alarmType);
    for (const AlarmLogRow& row : rows)
    {
        QString name;
        if (!AlarmCommon::DeviceLabel(row.devId, name))
        {
            continue;
        }
        QString text = Tr(QStringLiteral("Alarm.Device")) + QStringLiteral("[%1].").arg(name);
        if (channelPart)
        {
            // Channels are logged from zero, so a stored 2 is shown as [3].
            text += Tr(QStringLiteral("Alarm.Channel")) + QStringLiteral("[%1].").arg(row.channel + 1);
        }
        text += m_cmbAlarmType->currentText();
        // Each row goes in at the top, so the table shows the query's rows in reverse order, the
        // last one first.
        m_tableAlarm->insertRow(0);
        QTableWidgetItem* time = AlarmCommon::ReadOnlyCell(FullTime(row.time));
        time->setForeground(QBrush(Qt::red));
        m_tableAlarm->setItem(0, 0, time);
        m_tableAlarm->setItem(0, 1, AlarmCommon::ReadOnlyCell(text));
    }
    return count;
}

// Uses only the user and the time range; device, type and channel play no part. Rows are inserted
// at the top here as well.
int CAlarmNoticeWidget::SearchOperatorLog()
{
    const qint64 start = m_timeBeg->dateTime().toSecsSinceEpoch();
    const qint64 end = m_timeEnd->dateTime().toSecsSinceEpoch();
    if (start >= end)
    {
        UiSeams::Warn(QStringLiteral("Tip.Please make sure the search time is right!"));
        return -1;
    }
    const QString user = m_cmbUser->currentIndex() >= 0 ? m_cmbUser->currentData().toString() : QString();
    std::vector<OperationLogRow> rows;
    CProcessInfoDb* db = CDataCenter::GetInstance()->LogDatabase();
    const int count = db ? db->QueryOperations(user, start, end, rows, kSearchLimit) : -1;
    if (count < 1)
    {
        UiSeams::Warn(QStringLiteral("Tip.No log info!"));
        return count;
    }
    for (const OperationLogRow& row : rows)
    {
        m_tableAlarm->insertRow(0);
        m_tableAlarm->setItem(0, 0, AlarmCommon::ReadOnlyCell(FullTime(row.time)));
        m_tableAlarm->setItem(0, 1, AlarmCommon::ReadOnlyCell(QString::fromUtf8(row.text)));
    }
    return count;
}

// ---- device list

void CAlarmNoticeWidget::slot_addDevice(long id)
{
    m_devices->slot_AddDevice(id);
}

void CAlarmNoticeWidget::slot_delDevice(long id, long group)
{
    // The device leaves the list first, whatever happens to the log. If its alarm rows cannot be
    // deleted, that is only logged and the list is not restored.
    m_devices->slot_DelDevice(id, group);
    CProcessInfoDb* db = CDataCenter::GetInstance()->LogDatabase();
    if (!db || !db->DeleteDeviceAlarms(qint32(id)))
    {
        qCWarning(lcAlarms) << "alarm log rows of a deleted device were not removed:" << id;
    }
}

void CAlarmNoticeWidget::slot_UpDateDevice(long id)
{
    DeviceFields dev;
    // The copy serves only as a test that the device still exists; its fields are not used here.
    if (!AlarmCommon::CopyDevice(int(id), dev))
    {
        return;
    }
    m_devices->slot_UpDateDevice(id);
    // The row is looked up after the model's update, so it is compared with the selection as it
    // now stands.
    const int index = FindDeviceItem(id);
    // The channel list is rebuilt only for the selected device, whose channel count may have
    // changed. Both values can also be -1, when the device is not listed and nothing is selected;
    // then the channels are cleared.
    if (index == m_cmbDevice->currentIndex())
    {
        if (index >= 0)
        {
            FillChannels(int(id), m_searchAlarmType);
        }
        else
        {
            m_cmbChannel->clear();
        }
    }
}
