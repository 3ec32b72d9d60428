/*
 * Shows the maps of one TinyXML document twice: as a tree of maps with their hot spots, and as
 * pictures in a map view that cannot be edited. LoadMapInfo reads the file and loadTree hands its
 * sections to the view before it builds the rows, because the rows take their names through the
 * view. A click in the tree moves the view, and a click on a map link in the view opens the linked
 * map. Alarms come in through sig_emapAlarm and are passed on to the view. An index from device id
 * to rows lets a deleted device take its rows out of the tree.
 */
#include "ui/emap/CEMapDlg.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/XmlFile.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CMapView.h"
#include "ui/emap/MapDocument.h"
#include "widgets/CPictureButton.h"
#include "widgets/CTopMoveWiget.h"
#include "widgets/ShownNameDelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tinyxml.h>

#include <limits>

CEMapDlg::CEMapDlg(QWidget* parent) : QDialog(parent)
{
    BuildForm();
    ApplySkin();
    tabWidget_2->hide();
    m_topWidget->installEventFilter(this);
    TextLogoWidget->installEventFilter(this);
    CAppContext* context = CAppContext::GetInstance();
    // The icons have to be in the list before LoadMapInfo, since addSceneToTree picks them by
    // m_mapIcon and m_cameraIcon. QList::value gives an empty icon for an index that is not there,
    // so a wrong order would show rows without icons rather than crash.
    m_icons << QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("map")))
            << QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("CameraConnected")));
    m_mapIcon = 0;
    m_cameraIcon = 1;
    LoadMapInfo();
    m_structureTree->show();
    // The parent is the dialog, not the map area, so the button can lie over the map without a
    // place in a layout; eventFilter keeps it in the lower left corner.
    m_treeToggle = new QToolButton(m_mapWidget->parentWidget());
    m_treeToggle->setObjectName(QStringLiteral("treeToggle"));
    m_treeToggle->setFixedSize(10, 40);
    m_treeToggle->setCheckable(true);
    m_treeToggle->setChecked(true);
    m_treeToggle->setStyleSheet(
        QStringLiteral("QToolButton{%1border: 1px solid %2}")
            .arg(CAppContext::GetInstance()->ConfValue(QStringLiteral("OEMStyle.conf"),
                                                       QStringLiteral("/MultiView/TITLE_BKGround")),
                 CAppContext::GetInstance()->m_borderColorText));
    m_treeToggle->hide();
    // The checked state goes straight into setVisible: checked shows the tree, unchecked hides it.
    connect(m_treeToggle, &QToolButton::clicked, m_structureTree, &QTreeWidget::setVisible);
    // An automatic connection: an emit from another thread is queued to the dialog's thread, so
    // onEmapAlarm may touch the view.
    connect(this, &CEMapDlg::sig_emapAlarm, this, &CEMapDlg::onEmapAlarm);
}

// m_doc is destroyed with the members, before the QWidget destructor deletes the child widgets.
// Left to its parent, the view would outlive the document.
CEMapDlg::~CEMapDlg()
{
    // The view's scenes point into the document: the view goes first.
    delete m_mapView;
    m_mapView = nullptr;
}

// Creates the widgets and layouts without any skin. The object names are more than labels: the
// style sheets select by them and connectSlotsByName finds the slots through them, so a renamed
// object loses both.
void CEMapDlg::BuildForm()
{
    setObjectName(QStringLiteral("CEMapDlg"));
    resize(830, 516);
    setStyleSheet(QStringLiteral("QToolButton{background:rgba(255, 255, 255, 0);}"));
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    topWiget = new QWidget(this);
    topWiget->setObjectName(QStringLiteral("topWiget"));
    topWiget->setMinimumHeight(40);
    topWiget->setMaximumHeight(64);
    auto* topLayout = new QVBoxLayout(topWiget);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(0);
    m_topWidget = new CTopMoveWiget(topWiget);
    m_topWidget->setObjectName(QStringLiteral("m_topWidget"));
    m_topWidget->setMinimumHeight(20);
    m_topWidget->setMaximumHeight(40);
    TextLogoWidget = new CTopMoveWiget(m_topWidget);
    TextLogoWidget->setObjectName(QStringLiteral("TextLogoWidget"));
    TextLogoWidget->setMinimumSize(400, 20);
    TextLogoWidget->setMaximumSize(400, 40);
    auto* logoRow = new QHBoxLayout(m_topWidget);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoRow->addWidget(TextLogoWidget);
    logoRow->addStretch();
    // This frame is not added to logoRow. eventFilter moves it to the right edge whenever
    // m_topWidget is resized.
    sysButton = new QFrame(m_topWidget);
    sysButton->setObjectName(QStringLiteral("sysButton"));
    m_sysbtnLayout = new QHBoxLayout(sysButton);
    m_sysbtnLayout->setContentsMargins(0, 0, 0, 0);
    m_sysbtnLayout->addStretch();
    Minibtn = new CPictureButton(sysButton);
    Minibtn->setObjectName(QStringLiteral("Minibtn"));
    maxBtn = new CPictureButton(sysButton);
    maxBtn->setObjectName(QStringLiteral("maxBtn"));
    // on_maxBtn_clicked reads the checked state to choose between filling the screen and going
    // back.
    maxBtn->setCheckable(true);
    closeBtn = new CPictureButton(sysButton);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    for (CPictureButton* b : {Minibtn, maxBtn, closeBtn})
    {
        b->setStyleSheet(QStringLiteral("QToolButton{border:0px;}\n"));
        m_sysbtnLayout->addWidget(b);
    }
    Minibtn->setEnabledState(true);
    titleRow->addWidget(m_topWidget);
    topLayout->addLayout(titleRow);
    tabWidget_2 = new QWidget(topWiget);
    tabWidget_2->setObjectName(QStringLiteral("tabWidget_2"));
    tabWidget_2->setMinimumSize(700, 20);
    topLayout->addWidget(tabWidget_2);
    gridLayout->addWidget(topWiget, 0, 0, 1, 2);

    m_structureTree = new QTreeWidget(this);
    ShownNameDelegate::ShowNamesOnOneLine(m_structureTree);
    m_structureTree->setObjectName(QStringLiteral("m_structureTree"));
    m_structureTree->setColumnCount(1);
    m_structureTree->setFixedWidth(210);
    m_structureTree->header()->setVisible(false);
    gridLayout->addWidget(m_structureTree, 1, 0);

    m_mapWidget = new QWidget(this);
    m_mapWidget->setObjectName(QStringLiteral("m_mapWidget"));
    m_mapLayout = new QVBoxLayout(m_mapWidget);
    m_mapLayout->setSpacing(0);
    m_mapLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(m_mapWidget, 1, 1);

    statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(25);
    gridLayout->addWidget(statusBar, 2, 0, 1, 2);
    // Has to come after the buttons exist, because it looks for children by object name. This is
    // where Minibtn, maxBtn and closeBtn get their on_..._clicked slots.
    QMetaObject::connectSlotsByName(this);
}

void CEMapDlg::ApplySkin()
{
    CAppContext* context = CAppContext::GetInstance();
    // Changing the flags of a visible window hides it, so this belongs before the first show.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(Tr(QStringLiteral("Emap.Emap")));
    TextLogoWidget->setStyleSheet(
        QStringLiteral(
            "QWidget{background-image:url(%1/../Resources/NVRLogoText.png);background-repeat:no-repeat;}")
            .arg(QCoreApplication::applicationDirPath()));
    m_topWidget->setStyleSheet(
        QStringLiteral("QWidget#m_topWidget{\t\tbackground-image:url(%1);}")
            .arg(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("titleBack"))));
    m_structureTree->setStyleSheet(
        QStringLiteral("QTreeWidget{border:1px solid %1;%2}")
            .arg(context->m_borderColorText,
                 CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    m_mapWidget->setStyleSheet(
        QStringLiteral("QWidget#m_mapWidget{border:1px solid %1;%2}")
            .arg(context->m_borderColorText,
                 CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    context->ToolButtonStyle(Minibtn, QStringLiteral("PicSetting.Conf"), QStringLiteral("MainWig_Min_Btn"));
    context->ToolButtonStyle(closeBtn, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("MainWig_Close_Btn"));
    context->ToolButtonStyle(maxBtn, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("MainWig_MaxNorm_Chk"));
    // The skin's size counts only when both sides are positive. Otherwise the layout decides, as a
    // fixed size of zero would make the buttons vanish.
    if (context->m_sysButtonSize.width() > 0 && context->m_sysButtonSize.height() > 0)
    {
        sysButton->setFixedSize(context->m_sysButtonSize);
    }
    if (context->m_sysButtonSingleSize.width() > 0 && context->m_sysButtonSingleSize.height() > 0)
    {
        for (CPictureButton* b : {Minibtn, maxBtn, closeBtn})
        {
            b->setFixedSize(context->m_sysButtonSingleSize);
        }
    }
    m_sysbtnLayout->setSpacing(context->m_sysButtonSpace);
    topWiget->setStyleSheet(
        QStringLiteral("QWidget#topWiget{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/mainwidget_topWiget"))));
    statusBar->setStyleSheet(
        QStringLiteral("QWidget#statusBar{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/mainwidget_statusBar"))));
    if (context->OemType() == 2)
    {
        TextLogoWidget->setMinimumSize(465, 40);
    }
}

// The id goes through quint32 first so that a negative one is not sign-extended where ulong has 64
// bits: -1 becomes 4294967295 on every platform.
void CEMapDlg::EmapAlarm(int devId, int channel, int type, int on)
{
    emit sig_emapAlarm(ulong(quint32(devId)), channel, type, on);
}

// Uses the alarm signal with type -1, which is neither a video channel (1) nor an alarm input (0),
// together with channel 0 and on 0. The second argument is ignored.
void CEMapDlg::ClearDeviceAlarm(int devId, int)
{
    emit sig_emapAlarm(ulong(quint32(devId)), 0, -1, 0);
}

// The document object is made once and kept, so document() returns the same pointer after a
// reload. The elements in it do not last that long, which is why loadTree fetches both sections
// anew.
void CEMapDlg::LoadMapInfo()
{
    if (!m_doc)
    {
        m_doc = std::make_unique<TiXmlDocument>();
    }
    MapDocument::Load(*m_doc, MapDocument::MapFilePath());
    loadTree();
}

void CEMapDlg::loadTree()
{
    // An id left in m_listedMaps would keep its map out of the new tree, and m_deviceRows would be
    // left with pointers to rows that the tree's clear() deletes.
    m_listedMaps.clear();
    m_deviceRows.clear();
    TiXmlElement* imgInfo = MapDocument::Section(*m_doc, "IMGINFO");
    m_mapInfo = MapDocument::Section(*m_doc, "MAPINFO");
    if (m_mapView)
    {
        // The shown map and its centre are noted before setMapInfo, so that a reload brings the
        // operator back to the same place. An id of 0 means that no map was shown and nothing is
        // restored.
        const int shown = m_mapView->shownScene() ? m_mapView->shownScene()->mapId() : 0;
        const QPoint centre = m_mapView->centerPoint();
        m_mapView->setMapInfo(m_mapInfo, imgInfo);
        m_structureTree->clear();
        if (shown > 0)
        {
            m_mapView->switchMapScene(shown, QPointF(centre));
        }
    }
    else
    {
        // Reached on the first load only. The event filter and both click connections are made
        // here, so a later reload does not connect them twice and handle one click two times.
        m_mapView = new CMapView(false, this);
        m_mapView->setObjectName(QStringLiteral("mapView"));
        m_mapLayout->addWidget(m_mapView);
        m_mapView->installEventFilter(this);
        m_mapView->setMapInfo(m_mapInfo, imgInfo);
        connect(m_mapView, qOverload<void*>(&CMapView::itemClicked), this, &CEMapDlg::mapItemClicked);
        connect(m_structureTree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item, int) { onTreeItemClicked(item); });
    }
    // Without a MAPINFO section the tree stays empty; the view has been told already.
    if (!m_mapInfo)
    {
        return;
    }
    for (TiXmlElement* e = m_mapInfo->FirstChildElement("SCENE"); e; e = e->NextSiblingElement())
    {
        addSceneToTree(e, nullptr);
    }
}

// Adds a row for the map and, under it, a row for each usable hot spot. A scene without an id, or
// with an id already listed, adds nothing. A map link becomes a plain row and is not followed, so
// two maps that link to each other cannot cause endless recursion.
void CEMapDlg::addSceneToTree(TiXmlElement* scene, QTreeWidgetItem* parent)
{
    if (!MapDocument::HasAttribute(scene, "id"))
    {
        return;
    }
    const int id = MapDocument::Int(scene, "id");
    if (m_listedMaps.contains(id))
    {
        return;
    }
    m_listedMaps.insert(id);
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_structureTree);
    TiXmlElement* image = m_mapView->findImage(id);
    if (!image)
    {
        return;
    }
    row->setText(0, MapDocument::Text(image, "name"));
    row->setIcon(0, m_icons.value(m_mapIcon));
    row->setData(0, kRoleKind, QStringLiteral("SCENE"));
    row->setData(0, kRoleId, id);
    for (TiXmlElement* child = scene->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (!MapDocument::HasAttribute(child, "id"))
        {
            continue;
        }
        const int childId = MapDocument::Int(child, "id");
        QTreeWidgetItem* childRow = nullptr;
        if (MapDocument::IsNamed(child, "IDEV"))
        {
            // GetDevice hands out a reference that has to be given back: the path past the null
            // test ends in Release. A hot spot whose device is no longer in the store gets no row.
            DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(childId);
            if (!dev)
            {
                continue;
            }
            const qint64 channel = MapDocument::ShownChannel(child);
            // A hot spot without the attribute counts as 1. Only 0 puts the AlarmChannel word
            // before the number, so channel 3 of a device named Gate reads "Gate:3" for kind 1.
            const int kind = MapDocument::Int(child, "channelType", 1);
            childRow = new QTreeWidgetItem(row);
            childRow->setIcon(0, m_icons.value(m_cameraIcon));
            childRow->setData(0, kRoleId, childId);
            // One device may have hot spots on several maps, or several on one map, so an id can
            // hold more than one row.
            m_deviceRows.insert(childId, childRow);
            if (kind != 0)
            {
                childRow->setText(0, QStringLiteral("%1:%2").arg(DeviceDisplayName(*dev)).arg(channel));
            }
            else
            {
                childRow->setText(0, QStringLiteral("%1:%2%3")
                                         .arg(DeviceDisplayName(*dev), Tr(QStringLiteral("AlarmChannel")))
                                         .arg(channel));
            }
            dev->Release();
        }
        else if (MapDocument::IsNamed(child, "IIMG"))
        {
            childRow = new QTreeWidgetItem(row);
            if (TiXmlElement* linked = m_mapView->findImage(childId))
            {
                childRow->setText(0, MapDocument::Text(linked, "name"));
                childRow->setIcon(0, m_icons.value(m_mapIcon));
                childRow->setData(0, kRoleId, childId);
            }
        }
        else
        {
            continue;
        }
        // The other branches have left the loop pass by now, so childRow is set. The position is
        // kept as text and turned into numbers on a click.
        childRow->setData(0, kRoleKind, QString::fromUtf8(child->Value()));
        childRow->setData(0, kRolePosX, MapDocument::Text(child, "posx"));
        childRow->setData(0, kRolePosY, MapDocument::Text(child, "posy"));
    }
}

// A map row shows its map. A hot-spot row first shows the map it stands on and then centres on its
// position, in that order, because the position belongs to that map. A map link is handled as a
// hot spot too: the view goes to the link, not to the map behind it.
void CEMapDlg::onTreeItemClicked(QTreeWidgetItem* item)
{
    if (!item || !m_mapView)
    {
        return;
    }
    if (item->data(0, kRoleKind).toString() == QStringLiteral("SCENE"))
    {
        m_mapView->showScene(item->data(0, kRoleId).toInt());
        return;
    }
    if (QTreeWidgetItem* parent = item->parent())
    {
        m_mapView->showScene(parent->data(0, kRoleId).toInt());
    }
    m_mapView->centerOnPos(item->data(0, kRolePosX).toString().toDouble(),
                           item->data(0, kRolePosY).toString().toDouble());
}

void CEMapDlg::onEmapAlarm(ulong devId, int channel, int type, int on)
{
    if (m_mapView)
    {
        m_mapView->on_emapAlarm(devId, channel, type, on);
    }
}

void CEMapDlg::onUpdateMap()
{
    LoadMapInfo();
}

void CEMapDlg::on_Minibtn_clicked()
{
    showMinimized();
}

void CEMapDlg::on_maxBtn_clicked(bool checked)
{
    if (checked)
    {
        // Saved before the window grows, since the restore branch has no other source for the old
        // geometry. The target is the primary screen, even if the window stands on another one,
        // without the area the system reserves for its bars.
        m_normalGeometry = geometry();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
        {
            setGeometry(screen->availableGeometry());
        }
    }
    else
    {
        setGeometry(m_normalGeometry);
    }
}

void CEMapDlg::on_closeBtn_clicked()
{
    // The window is only hidden: its map, tree and alarm connection live on and are there at the
    // next show.
    hide();
}

// The signal carries a bare pointer, so the cast relies on the view sending a CMapLabelItem. Only
// kind 2 leads to another map, whose id is read from the item's key.
void CEMapDlg::mapItemClicked(void* pointer)
{
    auto* item = static_cast<CMapLabelItem*>(pointer);
    if (item && item->kind() == 2 && m_mapView)
    {
        m_mapView->showScene(MapDocument::IdOfKey(item->key()));
    }
}

// Deletes the rows of one device, or with 0 those of every indexed device that the store no longer
// knows. Returns whether any row went, which tells the caller if the view needs a refresh.
bool CEMapDlg::removeDeviceRows(long devId)
{
    QList<int> gone;
    if (devId != 0)
    {
        // The index uses int while long may have 64 bits. Without the range test 4294967297 would
        // be cut to 1 and take away another device's rows.
        if (devId >= std::numeric_limits<int>::min() && devId <= std::numeric_limits<int>::max())
        {
            gone << int(devId);
        }
    }
    else
    {
        // A group went: its devices are no longer in the store.
        for (int id : m_deviceRows.uniqueKeys())
        {
            // The lookup only asks whether the device still exists, so its reference is given back
            // at once.
            if (DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(id))
            {
                dev->Release();
            }
            else
            {
                gone << id;
            }
        }
    }
    bool removed = false;
    for (int id : std::as_const(gone))
    {
        // The row pointers are copied before the index entry is dropped, as they could not be
        // found afterwards. Deleting a QTreeWidgetItem also takes it out of its tree.
        const QList<QTreeWidgetItem*> rows = m_deviceRows.values(id);
        m_deviceRows.remove(id);
        qDeleteAll(rows);
        removed = removed || !rows.isEmpty();
    }
    return removed;
}

void CEMapDlg::slot_DelDevice(long devId, long)
{
    if (removeDeviceRows(devId) && m_mapView)
    {
        m_mapView->refreshCurrentScene();
    }
}

void CEMapDlg::slot_DelGroupOrg(long)
{
    // Passing 0 selects the search for devices missing from the store, so the group's devices must
    // have left the store before this call.
    removeDeviceRows(0);
}

bool CEMapDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
    {
        // The view gets its filter in LoadMapInfo, before the toggle is created, so a resize in
        // between finds a null pointer.
        if (watched == m_mapView && m_treeToggle)
        {
            const QRect area = m_mapWidget->geometry();
            // Both widgets are children of the dialog and share its coordinates. For a map area
            // with its bottom at 490, the 40 pixel high button goes to y 449.
            m_treeToggle->move(area.left(), area.bottom() - m_treeToggle->height() - 1);
        }
        else if (watched == m_topWidget)
        {
            sysButton->move(m_topWidget->width() - sysButton->width() - 1, 0);
        }
    }
    return QDialog::eventFilter(watched, event);
}
