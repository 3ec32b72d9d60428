// The e-map viewer window: a frameless window with its own title bar, the tree of maps (each map
// with its hot spots) and a read-only map view. The live side reports alarm starts and ends of
// channels whose linkage marks the e-map, and device disconnects; they reach the view only on the
// user-interface thread, through a queued signal.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QMultiHash>
#include <QRect>
#include <QSet>

#include <memory>

class CMapView;
class CPictureButton;
class CTopMoveWiget;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TiXmlDocument;
class TiXmlElement;

class CEMapDlg : public QDialog
{
    Q_OBJECT

public:
    // Item data roles of the map tree.
    static constexpr int kRoleKind = Qt::UserRole + 1; // "SCENE", "IDEV" or "IIMG"
    static constexpr int kRoleId = Qt::UserRole + 2;
    static constexpr int kRolePosX = Qt::UserRole + 3;
    static constexpr int kRolePosY = Qt::UserRole + 4;

    explicit CEMapDlg(QWidget* parent = nullptr);
    ~CEMapDlg() override;

    // Called on the thread that dispatches the user-interface messages: they only emit.
    // type 1 video channel, 0 alarm input; on 1 start, 0 end.
    Q_INVOKABLE void EmapAlarm(int devId, int channel, int type, int on);
    Q_INVOKABLE void ClearDeviceAlarm(int devId, int alarmInputs = 0);

    void LoadMapInfo();
    CMapView* mapView() const { return m_mapView; }
    // The map tree's hot-spot rows of a device, as its index holds them.
    QList<QTreeWidgetItem*> DeviceRows(int devId) const { return m_deviceRows.values(devId); }
    TiXmlDocument* document() const { return m_doc.get(); }

    // Form members.
    QGridLayout* gridLayout = nullptr;
    QWidget* topWiget = nullptr;
    CTopMoveWiget* m_topWidget = nullptr;
    CTopMoveWiget* TextLogoWidget = nullptr;
    QFrame* sysButton = nullptr;
    QHBoxLayout* m_sysbtnLayout = nullptr;
    CPictureButton* Minibtn = nullptr;
    CPictureButton* maxBtn = nullptr;
    CPictureButton* closeBtn = nullptr;
    QWidget* tabWidget_2 = nullptr;
    QTreeWidget* m_structureTree = nullptr;
    QWidget* m_mapWidget = nullptr;
    QVBoxLayout* m_mapLayout = nullptr;
    QWidget* statusBar = nullptr;
    QToolButton* m_treeToggle = nullptr;

signals:
    void sig_emapAlarm(ulong devId, int channel, int type, int on);

public slots:
    void onTreeItemClicked(QTreeWidgetItem* item);
    void onEmapAlarm(ulong devId, int channel, int type, int on);
    void onUpdateMap();
    void on_Minibtn_clicked();
    void on_maxBtn_clicked(bool checked);
    void on_closeBtn_clicked();
    void mapItemClicked(void* item);
    void slot_DelDevice(long devId, long group);
    void slot_DelGroupOrg(long group);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void ApplySkin();
    void loadTree();
    void addSceneToTree(TiXmlElement* scene, QTreeWidgetItem* parent);
    bool removeDeviceRows(long devId);

    CMapView* m_mapView = nullptr;
    QSet<int> m_listedMaps;
    // The hot-spot rows of each device in the map tree, so that a device leaving the store takes
    // its rows without a walk of every map. Filled by addSceneToTree, emptied with the tree.
    QMultiHash<int, QTreeWidgetItem*> m_deviceRows;
    std::unique_ptr<TiXmlDocument> m_doc;
    TiXmlElement* m_mapInfo = nullptr;
    QList<QIcon> m_icons;
    int m_mapIcon = 0;
    int m_cameraIcon = 1;
    QRect m_normalGeometry;
};
