// Small helpers shared by the alarm centre's pages: the log category, device lookups that copy
// what they need and release the store's record at once, the alarm type texts and the pages' common
// table cells and texts.
#pragma once

#include "data/DataRecords.h"

#include <QLoggingCategory>
#include <QString>

class CDeviceComboModel;
class QObject;
class QTableWidgetItem;

Q_DECLARE_LOGGING_CATEGORY(lcAlarms)

namespace AlarmCommon
{
// A copy of the device's fields; false when the data store does not have the device.
bool CopyDevice(int devId, DeviceFields& out);
// The device's name, or its address when the name is empty (both UTF-8 in the store), as the alarm
// pages show it: on one line, its direction marks and line breaks in the log's form.
QString DeviceLabel(const DeviceFields& dev);
// The label of a device of the store; false (label untouched) when the store does not have it.
bool DeviceLabel(int devId, QString& label);
// The language key of an alarm type 0-7; null for any other code.
const char* AlarmTypeKey(int alarmType);
// The alarm pages' list of every device for their device boxes: the label of each device, with
// its id as the row's data (Qt::UserRole).
CDeviceComboModel* NewDeviceList(QObject* parent);
// A table cell the operator cannot edit.
QTableWidgetItem* ReadOnlyCell(const QString& text);
// The text of "no link" in the linkage pages' choices.
QString NoLinkText();
// The language key of the question whether to restart the backup program after a linkage change.
QString RestartBackupQuestionKey();
} // namespace AlarmCommon
