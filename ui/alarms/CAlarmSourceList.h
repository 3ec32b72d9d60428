// The list of alarm sources (a device's video channel or alarm input with alarm linkage) in the
// business page's tool box. It keeps its own copy of the store's linkage, adds and removes
// sources, hands the chosen one to the linkage page and writes alarmlink.xml when the page saves
// or a source goes. User-interface thread only; the store's linkage only under its lock.
#pragma once

#include "widgets/CListManageBase.h"
#include "widgets/CMyListItem.h"

#include <QPointer>

#include <memory>

class CAlarmLinkManager;
class CDeviceComboModel;
class CAlarmLinkSource;
struct DeviceFields;

class CAlarmSourceList : public CListManageBase
{
    Q_OBJECT

public:
    explicit CAlarmSourceList(QWidget* parent = nullptr);
    ~CAlarmSourceList() override;

    void LoadSources();
    // "%1:%2%3": the device label, the channel or alarm-input text and the number from 1.
    static QString RowText(const DeviceFields& dev, int channel, int channelType);
    static CAlarmLinkSource* SourceOf(const CMyListItem* row);
    CAlarmLinkManager* Links() const { return m_links.get(); }
    bool Adding() const { return m_adding; }

    using CMyCtrlList::removeItem;
    void removeItem(int index) override;

signals:
    void sig_ShowCurrentAlarmLinkInfo(int kind, CMyListItem* row);
    void sig_ShowAlarmPage(bool show);
    void sig_sendBackProgressInfo(int action);

public slots:
    void slot_currentitemChanged(CMyListItem* row);
    void slot_setAlarmSource(QString text);
    void slot_removeItem(CMyListItem* row);
    void slot_saveAlarmSource();
    void slot_refreshAllAlarmList();
    void newItem() override;

private:
    // Replaces the store's linkage by a copy of this list's and writes alarmlink.xml; a failed
    // write is shown. 0 or the store's negative result.
    int SaveToStore();

    std::unique_ptr<CAlarmLinkManager> m_links;
    // The add-source dialog's devices, listed at its first opening and kept in step with the store.
    CDeviceComboModel* m_devices = nullptr;
    QPointer<CMyListItem> m_shownRow;
    bool m_adding = false;
};
