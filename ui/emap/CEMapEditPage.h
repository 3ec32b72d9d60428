// The page of the business section "busm.EMap" on which the operator builds the maps: a library
// of map pictures, and for each picture a map with hot spots for channels (dragged from the
// device tree) and for other maps (pictures dragged from the library). It edits its own copy of
// map.info and writes it only on Save; the viewer window reloads after each successful save.
#pragma once

#include <QWidget>

#include <memory>

class CListWidgetWithDrag;
class CMapView;
class CMyDeviceListModeModel;
class CMyFilterTreeView;
class CMyListWidgetItem;
class CPictureButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QVBoxLayout;
class TiXmlDocument;
class TiXmlElement;

class CEMapEditPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconWidth = 130;
    static constexpr int kIconHeight = 90;

    explicit CEMapEditPage(QWidget* parent = nullptr);
    ~CEMapEditPage() override;

    CMapView* mapView() const { return m_mapView; }
    TiXmlDocument* document() const { return m_doc.get(); }
    bool changed() const { return m_changed; }
    int idCounter() const { return m_idCounter; }
    CMyDeviceListModeModel* deviceModel() const { return m_deviceModel; }

    // Form members.
    QGridLayout* gridLayout = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* mapviewLayout = nullptr;
    QWidget* title = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* m_leMapName = nullptr;
    QLabel* label_4 = nullptr;
    CMyFilterTreeView* m_deviceTreeView = nullptr;
    QWidget* mid = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    CPictureButton* newMapSource = nullptr;
    CListWidgetWithDrag* mapSourceList = nullptr;
    QWidget* bottom = nullptr;
    CPictureButton* saveBtn = nullptr;
    CPictureButton* clearBtn = nullptr;
    CPictureButton* backBtn = nullptr;
    CPictureButton* cancelBtn = nullptr;

signals:
    void sig_updateMap();

public slots:
    void onShowWaringMesaage();
    void on_newMapSource_clicked();
    void on_saveBtn_clicked();
    void on_clearBtn_clicked();
    void on_backBtn_clicked();
    void on_cancelBtn_clicked();
    void on_mapSourceList_itemActivated(QListWidgetItem* item);
    void mapItemClicked(void* item);
    void switchMapScene(TiXmlElement* image);
    void listItemRclicked(CMyListWidgetItem* item);
    void removeMapSource();
    void onMapChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void ArrangeColumns();
    void Retranslate();
    void ApplySkin();
    void LoadMapInfo();
    void LoadPictureList();
    void AddListItem(TiXmlElement* image, const QPixmap& picture);
    void ShowMap(TiXmlElement* image, const QString& emptyNameKey);

    CMapView* m_mapView = nullptr;
    std::unique_ptr<TiXmlDocument> m_doc;
    TiXmlElement* m_imgInfo = nullptr;
    TiXmlElement* m_globalId = nullptr;
    TiXmlElement* m_mapInfo = nullptr;
    bool m_ctrl = false;
    int m_idCounter = 10000;
    bool m_changed = false;
    CMyDeviceListModeModel* m_deviceModel = nullptr;
    bool m_listConnected = false;
};
