// The side panel of the TV wall section: switches the wall between laying out monitors and
// configuring decoder output tours, and offers the devices to drag: the decoders while the wall is
// edited, the other devices with their channels while tours are configured. The panel is made with
// the business page; each list is filled from the store only when it is first shown, so that a
// large site costs nothing here until the operator opens the TV wall (and its tour mode).
#pragma once

#include <QWidget>

class CMyDeviceListModeModel;
class QToolButton;
class QTreeView;

enum EDITMODE
{
    TVWALL_EDIT_MODE = 0,
    TOUR_CONFIG_MODE = 1,
};

class CTVWallOption : public QWidget
{
    Q_OBJECT

public:
    explicit CTVWallOption(QWidget* parent = nullptr);

    QToolButton* m_TVWallEditModeBtn = nullptr;
    QToolButton* m_MonitorPlanModeBtn = nullptr;
    QTreeView* m_deviceTree = nullptr;

    // The lists, made and filled on first use; null until then.
    CMyDeviceListModeModel* DecoderModel();
    CMyDeviceListModeModel* CameraModel();
    bool ListsMade() const { return m_decoderModel || m_cameraModel; }

signals:
    void editModeChanged(EDITMODE mode);

public slots:
    void on_m_TVWallEditModeBtn_clicked();
    void on_m_MonitorPlanModeBtn_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowList();

    CMyDeviceListModeModel* m_decoderModel = nullptr; // list mode 2: decoders
    CMyDeviceListModeModel* m_cameraModel = nullptr;  // list mode 5: other devices with channels
};
