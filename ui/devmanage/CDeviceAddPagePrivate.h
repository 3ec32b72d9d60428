// Helpers shared by the source files of the device-adding page: its two tables fill rows the
// same way and name groups the same way.
#pragma once

#include "data/CDataCenter.h"
#include "data/DataRecords.h"

#include <QTableWidgetItem>

namespace DeviceAddPage
{
inline QString GroupName(const GroupInfo& group)
{
    return GroupDisplayName(group);
}

// A cell the user can select but not edit.
inline QTableWidgetItem* TextItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}
} // namespace DeviceAddPage
