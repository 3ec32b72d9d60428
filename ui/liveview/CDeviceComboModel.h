// A flat list of every device of the store, one row per device in the store's id order, for the
// combo boxes that offer the whole site. It is filled once and then follows the store's device
// changes (added, deleted, updated) through an index by device id, so that a combo shown again, or
// a dialog opened again, costs nothing of the site's size. What a row carries besides its text (the
// device's name, or its address when the name is empty, as ShownText::Line shows it) is its owner's:
// a describe function sets it. Rows above the devices (a "none" choice) may be inserted by the
// owner. GUI thread only.
#pragma once

#include <QHash>
#include <QStandardItemModel>

#include <functional>

class QComboBox;
struct DEVICE_INFO;

class CDeviceComboModel : public QStandardItemModel
{
    Q_OBJECT

public:
    using Describe = std::function<void(QStandardItem& row, const DEVICE_INFO& dev)>;

    // Rows of every device the store holds now.
    explicit CDeviceComboModel(Describe describe, QObject* parent = nullptr);

    // The row of a device; -1 when it has none.
    int RowOf(long devId) const;
    // Follows the main window's device signals (when there is a main window).
    void FollowMainWindow();
    // Shows the list in a combo box that is as wide as a device name of common length instead of
    // its longest one, and whose popup drops down under it and gives all rows one height: a site's
    // worth of names is then never measured when the box is shown or opened.
    void ShowIn(QComboBox* box);

public slots:
    // A device the store holds gets a row at the end (once).
    void slot_AddDevice(long devId);
    void slot_DelDevice(long devId, long groupId = 0);
    // The row shows the device as the store now holds it.
    void slot_UpDateDevice(long devId);

private:
    QStandardItem* NewRow(const DEVICE_INFO& dev) const;

    Describe m_describe;
    QHash<qint32, QStandardItem*> m_rows; // the row of every device listed
};
