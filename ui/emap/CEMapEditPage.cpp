/*
 * Lets the operator edit the maps: a library of pictures below, the chosen map above, and a device
 * tree as a source to drag from. One TinyXML document holds everything, and the list entries and
 * the map view point into it, so both have to go before the document is replaced or destroyed.
 * Edits change the document in memory and set m_changed; only on_saveBtn_clicked writes the file,
 * and it then emits sig_updateMap. on_backBtn_clicked goes the other way and rebuilds the view
 * from the file. Picture ids come from m_idCounter, which is set on each load.
 */
#include "ui/emap/CEMapEditPage.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "data/IdCounter.h"
#include "device/bus/AppMessage.h"
#include "ui/emap/CEMapDlg.h"
#include "ui/emap/CEditMapSources.h"
#include "ui/emap/CListWidgetWithDrag.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/emap/CMapScene.h"
#include "ui/emap/CMapView.h"
#include "ui/emap/MapDocument.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/UnwrittenNotice.h"
#include "widgets/CMyFilterTreeView.h"
#include "widgets/CPictureButton.h"

#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

#include <tinyxml.h>

namespace
{
// nParam2 of UI_LOG_INFO that marks an operator-log line.
constexpr int kOperatorLogLine = 10;
constexpr int kEMapListMode = 15; // every kind of device, with video channels and alarm inputs

} // namespace

CEMapEditPage::CEMapEditPage(QWidget* parent) : QWidget(parent)
{
    EMapResources::Init();
    BuildForm();
    cancelBtn->hide();
    ArrangeColumns();
    // Needs the widgets from BuildForm, because it fills the picture list and puts the new map
    // view into mapviewLayout.
    LoadMapInfo();
    Retranslate();
    m_ctrl = false;
    // Cleared after the load, so that building the page never counts as an edit by the operator.
    m_changed = false;
    ApplySkin();
    // The viewer window reloads the file after each successful save.
    if (auto* viewer =
            g_pMainWidget ? qobject_cast<CEMapDlg*>(g_pMainWidget->Page(CMainWidget::PageEMap)) : nullptr)
    {
        // The connection is made only if the viewer page exists by the time this page is built.
        connect(this, &CEMapEditPage::sig_updateMap, viewer, &CEMapDlg::onUpdateMap);
    }
}

CEMapEditPage::~CEMapEditPage()
{
    // The view's scenes and the list's entries point into the document: they go first.
    delete m_mapView;
    m_mapView = nullptr;
    // m_doc dies with the members, while child widgets are deleted later by the QWidget
    // destructor. Without this the entries would still hold element pointers after the document is
    // gone.
    mapSourceList->clear();
}

void CEMapEditPage::BuildForm()
{
    setObjectName(QStringLiteral("CEMapEditPage"));
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    mapviewLayout = new QVBoxLayout(widget);
    mapviewLayout->setSpacing(0);
    mapviewLayout->setContentsMargins(0, 0, 0, 0);
    title = new QWidget(widget);
    title->setObjectName(QStringLiteral("title"));
    title->setMinimumHeight(30);
    auto* titleLayout = new QHBoxLayout(title);
    titleLayout->setSpacing(10);
    // The name field whole in the bar: the style's margins above and below it would take more of
    // the bar than it has.
    QMargins titleMargins = titleLayout->contentsMargins();
    titleMargins.setTop(3);
    titleMargins.setBottom(3);
    titleLayout->setContentsMargins(titleMargins);
    label_3 = new QLabel(title);
    m_leMapName = new QLineEdit(title);
    m_leMapName->setObjectName(QStringLiteral("m_leMapName"));
    // The field only displays a name: ShowMap fills it after a map has been switched.
    m_leMapName->setEnabled(false);
    label_4 = new QLabel(title);
    titleLayout->addWidget(label_3);
    titleLayout->addWidget(m_leMapName);
    titleLayout->addWidget(label_4);
    mapviewLayout->addWidget(title);
    gridLayout->addWidget(widget, 0, 0);

    m_deviceTreeView = new CMyFilterTreeView(this);
    m_deviceTreeView->setObjectName(QStringLiteral("m_deviceTreeView"));
    m_deviceTreeView->setMaximumWidth(180);
    m_deviceTreeView->setDragEnabled(true);
    // Devices can be dragged out of the tree, but nothing can be dropped on it.
    m_deviceTreeView->setDragDropMode(QAbstractItemView::DragOnly);
    gridLayout->addWidget(m_deviceTreeView, 0, 1);

    mid = new QWidget(this);
    mid->setObjectName(QStringLiteral("mid"));
    mid->setMinimumHeight(30);
    auto* midLayout = new QHBoxLayout(mid);
    label = new QLabel(mid);
    QFont big = label->font();
    big.setPointSize(10);
    label->setFont(big);
    label_2 = new QLabel(mid);
    QFont small = label_2->font();
    small.setPointSize(9);
    label_2->setFont(small);
    newMapSource = new CPictureButton(mid);
    newMapSource->setObjectName(QStringLiteral("newMapSource"));
    newMapSource->setFixedSize(76, 20);
    midLayout->addWidget(label);
    midLayout->addWidget(label_2);
    midLayout->addStretch();
    midLayout->addWidget(newMapSource);
    gridLayout->addWidget(mid, 1, 0, 1, 3);

    mapSourceList = new CListWidgetWithDrag(this);
    mapSourceList->setObjectName(QStringLiteral("mapSourceList"));
    mapSourceList->setFixedHeight(140);
    mapSourceList->setViewMode(QListView::IconMode);
    mapSourceList->setIconSize(QSize(kIconWidth, kIconHeight));
    // Icon mode lets items be pushed around by default. Static keeps the pictures in their places,
    // and Adjust lays them out again when the list changes its width.
    mapSourceList->setMovement(QListView::Static);
    mapSourceList->setResizeMode(QListView::Adjust);
    mapSourceList->setSpacing(12);
    gridLayout->addWidget(mapSourceList, 2, 0, 1, 3);

    bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setMinimumHeight(35);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setSpacing(6);
    bottomLayout->setContentsMargins(9, 0, 9, 0);
    // Makes one button of the bottom bar. The name given here is also the one that
    // connectSlotsByName matches, so "saveBtn" leads to on_saveBtn_clicked. The buttons stand from
    // left to right in the order of the calls.
    const auto button = [this, bottomLayout](const char* name)
    {
        auto* b = new CPictureButton(bottom);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(100, 24);
        bottomLayout->addWidget(b);
        return b;
    };
    saveBtn = button("saveBtn");
    clearBtn = button("clearBtn");
    backBtn = button("backBtn");
    cancelBtn = button("cancelBtn");
    bottomLayout->addStretch();
    gridLayout->addWidget(bottom, 3, 0, 1, 3);
    // Runs once the named widgets exist. The map view is made later, in LoadMapInfo, and therefore
    // has its signals connected by hand there.
    QMetaObject::connectSlotsByName(this);
}

// With m_leftRight at 0 the columns stay as BuildForm placed them, map on the left and devices on
// the right. Any other value swaps the two.
void CEMapEditPage::ArrangeColumns()
{
    if (CAppContext::GetInstance()->m_leftRight == 0)
    {
        return;
    }
    gridLayout->removeWidget(m_deviceTreeView);
    gridLayout->removeWidget(widget);
    gridLayout->addWidget(m_deviceTreeView, 0, 0);
    gridLayout->addWidget(widget, 0, 1);
}

void CEMapEditPage::Retranslate()
{
    label_3->setText(Tr(QStringLiteral("Emap.Name")));
    label->setText(Tr(QStringLiteral("Emap.Preview")));
    label_2->setText(Tr(QStringLiteral("Emap.Please drag the picture to emap for adding hot point")));
    newMapSource->setText(Tr(QStringLiteral("Emap.Add picture")));
    saveBtn->setText(Tr(QStringLiteral("Emap.Save")));
    clearBtn->setText(Tr(QStringLiteral("Emap.Clear")));
    backBtn->setText(Tr(QStringLiteral("Emap.Recover")));
    cancelBtn->setText(Tr(QStringLiteral("Emap.Cancel")));
}

void CEMapEditPage::ApplySkin()
{
    CAppContext* context = CAppContext::GetInstance();
    for (CPictureButton* b : {backBtn, cancelBtn, clearBtn, saveBtn})
    {
        // ButtonStyle reports the skin's button size through w and h. They start at 0 for each
        // button, so if no size comes back the 100 by 24 from BuildForm stays.
        int w = 0;
        int h = 0;
        b->setStyleSheet(context->ButtonStyle(QStringLiteral("PicSetting.Conf"),
                                              QStringLiteral("MainWig_Operate_Btn"), w, h, false, 0));
        if (w > 0 && h > 0)
        {
            b->setFixedSize(w, h);
        }
    }
    title->setStyleSheet(
        QStringLiteral("QWidget#title{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/TITLE_BKGround"))));
    mid->setStyleSheet(
        QStringLiteral("QWidget#mid{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/TITLE_BKGround"))));
    mapSourceList->setStyleSheet(
        CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/MAIN_CTGround")) +
        QStringLiteral("border:0px"));
    bottom->setStyleSheet(
        QStringLiteral("QWidget#bottom{%1}")
            .arg(CAppContext::GetInstance()->SkinValue(QStringLiteral("/MultiView/TAIL_BKGround"))));
}

// Reads the map file into a new document and fills the page from it. It serves both the first load
// and the return to the saved state. The device model and the list's connection are made once and
// kept; the view is made only when there is none.
void CEMapEditPage::LoadMapInfo()
{
    // The entries hold pointers into the document that is replaced below.
    mapSourceList->clear();
    // The device list follows the store by itself: a reload of the map file keeps it.
    if (!m_deviceModel)
    {
        m_deviceModel = new CMyDeviceListModeModel(kEMapListMode, this);
        m_deviceTreeView->setModel(m_deviceModel);
        m_deviceTreeView->FitColumnToContents();
    }

    // Any earlier document is destroyed here with all its elements. A view that still exists would
    // not be given the new sections further down, so a caller that reloads has to delete it first,
    // as on_backBtn_clicked does.
    m_doc = std::make_unique<TiXmlDocument>();
    MapDocument::Load(*m_doc, MapDocument::MapFilePath());
    m_imgInfo = MapDocument::Section(*m_doc, "IMGINFO");
    m_globalId = MapDocument::Section(*m_doc, "GlobalID");
    m_mapInfo = MapDocument::Section(*m_doc, "MAPINFO");
    TiXmlElement* root = m_doc->RootElement();
    // A file without these sections still gets a place for new pictures and maps.
    if (!m_imgInfo && root)
    {
        // LinkEndChild passes the new element to the document, which frees it. The section exists
        // in memory only until the next save. Without a root element there is nothing to link to,
        // and m_imgInfo stays null.
        m_imgInfo = root->LinkEndChild(new TiXmlElement("IMGINFO"))->ToElement();
    }
    if (!m_mapInfo && root)
    {
        m_mapInfo = root->LinkEndChild(new TiXmlElement("MAPINFO"))->ToElement();
    }
    // Needs both sections set, since the search for the highest id goes through the pictures and
    // the maps.
    LoadPictureList();

    if (!m_mapView)
    {
        m_mapView = new CMapView(true, this);
        m_mapView->setObjectName(QStringLiteral("mapView"));
        m_mapView->setMapInfo(m_mapInfo, m_imgInfo);
        mapviewLayout->addWidget(m_mapView);
        // These connections belong to the view just made; those of a deleted view went with it.
        connect(m_mapView, qOverload<void*>(&CMapView::itemClicked), this, &CEMapEditPage::mapItemClicked);
        connect(m_mapView, &CMapView::mapChanged, this, &CEMapEditPage::onMapChanged);
    }
    // Unlike the view, the list widget survives a reload. Connecting it each time would open the
    // menu several times for one right click.
    if (!m_listConnected)
    {
        m_listConnected = true;
        connect(mapSourceList, &CListWidgetWithDrag::itemRclicked, this, &CEMapEditPage::listItemRclicked);
    }
}

// Adds a library entry that remembers its IMG element but does not own it. The picture is
// stretched to the icon size without regard to its proportions. Both callers pass only pictures
// that could be read.
void CEMapEditPage::AddListItem(TiXmlElement* image, const QPixmap& picture)
{
    auto* item = new CMyListWidgetItem(
        QIcon(picture.scaled(kIconWidth, kIconHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        MapDocument::Text(image, "name"), image);
    item->setToolTip(MapDocument::Text(image, "desc"));
    item->setSizeHint(QSize(130, 110));
    mapSourceList->addItem(item);
}

void CEMapEditPage::LoadPictureList()
{
    for (TiXmlElement* image = m_imgInfo ? m_imgInfo->FirstChildElement("IMG") : nullptr; image;
         image = image->NextSiblingElement())
    {
        const QPixmap picture =
            QPixmap::fromImage(MapDocument::ReadPicture(MapDocument::Text(image, "image")));
        // A picture that cannot be read gets no entry, but its element stays in the document and
        // its id still counts in the search below.
        if (!picture.isNull())
        {
            AddListItem(image, picture);
        }
    }
    // Picture ids continue above every id the file holds, whatever its counter says: pictures and
    // the maps (and map links) that refer to them by id.
    qint32 highest = 0;
    for (const TiXmlElement* section : {m_imgInfo, m_mapInfo})
    {
        for (const TiXmlElement* e = section ? section->FirstChildElement() : nullptr; e;
             e = e->NextSiblingElement())
        {
            highest = qMax(highest, MapDocument::Int(e, "id"));
        }
    }
    // If the file has no GlobalID section, or the section has no id, the value already in
    // m_idCounter is used as the stored one.
    const qint32 stored = m_globalId ? MapDocument::Int(m_globalId, "id", m_idCounter) : m_idCounter;
    // The counter holds the last id given; the shared counter works with the next one.
    m_idCounter =
        IdCounter::FirstFree(IdCounter::After(stored), highest, MapDocument::kFirstGlobalId + 1) - 1;
}

// Adds a picture to the library in memory. The id is worked out before the dialog opens, so that
// the operator does not fill in a form for which no id is left. It is used up only when
// m_idCounter is set, so a cancelled dialog or a refused path costs no id.
void CEMapEditPage::on_newMapSource_clicked()
{
    qint32 next = IdCounter::After(m_idCounter);
    qint32 id = 0;
    if (!IdCounter::Take(next, id))
    {
        qCWarning(lcEMap) << "no picture id left to give after" << m_idCounter;
        UiSeams::Warn(QStringLiteral("Tip.No picture id left!"));
        return;
    }
    CEditMapSources dialog(nullptr);
    // 1 is the dialog's accepted result. Without an IMGINFO section there is no place for the
    // picture, whatever the answer was.
    if (UiSeams::Exec(&dialog) != 1 || !m_imgInfo)
    {
        return;
    }
    // The dialog copies the picture into the maps folder and names the copy; a name from elsewhere
    // would make the file point outside it.
    if (MapDocument::PicturePath(dialog.path).isEmpty())
    {
        return;
    }
    m_idCounter = id;
    auto* image = new TiXmlElement("IMG");
    MapDocument::SetInt(image, "id", m_idCounter);
    MapDocument::SetText(image, "name", dialog.name);
    MapDocument::SetText(image, "image", dialog.path);
    MapDocument::SetText(image, "desc", dialog.description);
    MapDocument::SetInt(image, "parentid", 0);
    // From here on the document owns the element, and the list entry below only points to it.
    m_imgInfo->LinkEndChild(image);
    // Keeps the counter in the file in step. Where the section is missing, the next load works
    // from the highest id it finds.
    if (m_globalId)
    {
        MapDocument::SetInt(m_globalId, "id", m_idCounter);
    }
    const QPixmap picture = QPixmap::fromImage(MapDocument::ReadPicture(dialog.path));
    if (!picture.isNull())
    {
        AddListItem(image, picture);
        m_changed = true;
    }
}

void CEMapEditPage::on_saveBtn_clicked()
{
    if (!m_doc)
    {
        return;
    }
    // A first save may come before the folder exists. mkpath also succeeds when it is already
    // there.
    QDir().mkpath(MapDocument::MapsFolder());
    if (!MapDocument::Save(*m_doc, MapDocument::MapFilePath()))
    {
        // The edits stay, and so does the question on leaving; what the save would have written is
        // written once the file can be.
        UnwrittenNotice::Warn(QStringLiteral("Tip.Save emap failed!"), QStringLiteral("System.Prompt"),
                              MapDocument::MapFilePath(), UnwrittenNotice::Change::Kept);
        return;
    }
    // Emitted after the file is written, because the viewer answers by reading that file again.
    // The changed flag and the log line below follow for the same reason: they hold only for a
    // save that went through.
    emit sig_updateMap();
    m_changed = false;
    AppMessage msg;
    msg.nCode = UI_LOG_INFO;
    msg.nKind = MSG_KIND_NOTIFY;
    msg.nParam2 = kOperatorLogLine;
    msg.nParam7 = static_cast<qint32>(UiSeams::Now().toSecsSinceEpoch());
    CopyTextField(msg.szText1, Tr(QStringLiteral("Tip.Edit emap configure!")));
    CAppContext::GetInstance()->PostMessage(msg);
}

void CEMapEditPage::on_clearBtn_clicked()
{
    // Works on the shown map alone and changes only the document in memory; the file keeps the hot
    // spots until a save.
    if (CMapScene* shown = m_mapView ? m_mapView->shownScene() : nullptr)
    {
        shown->removeAll();
        m_changed = true;
    }
}

// Drops the edits by loading the file again. The id of the shown map is read first, because the
// scene that knows it goes with the view. Then view, list entries and document go in this order,
// each before what it points into, and LoadMapInfo builds them anew.
void CEMapEditPage::on_backBtn_clicked()
{
    if (!m_mapView || !m_mapView->shownScene())
    {
        return;
    }
    const int shown = m_mapView->shownScene()->mapId();
    delete m_mapView;
    m_mapView = nullptr;
    mapSourceList->clear();
    m_doc.reset();
    LoadMapInfo();
    m_mapView->showScene(shown);
    // Cleared last, so that a change reported while the map is loaded and shown again does not
    // count.
    m_changed = false;
}

void CEMapEditPage::on_cancelBtn_clicked()
{
}

void CEMapEditPage::on_mapSourceList_itemActivated(QListWidgetItem* item)
{
    // The cast gives null for an entry that is not a CMyListWidgetItem, and such an entry carries
    // no picture to show.
    if (auto* entry = dynamic_cast<CMyListWidgetItem*>(item))
    {
        switchMapScene(entry->element());
    }
}

// Switches the view to the map that belongs to a picture. The map and its picture share one id, so
// a SCENE element with just that id is enough to ask for it. emptyNameKey is the text shown when
// the picture has no name.
void CEMapEditPage::ShowMap(TiXmlElement* image, const QString& emptyNameKey)
{
    if (!image || !MapDocument::HasAttribute(image, "id") || !m_mapView)
    {
        return;
    }
    auto* scene = new TiXmlElement("SCENE");
    MapDocument::SetInt(scene, "id", MapDocument::Int(image, "id"));
    // When the call succeeds the view has taken the element; when it fails the element is still
    // owned here and has to be deleted. The return also leaves the name field as it was, matching
    // the map that is still shown.
    if (!m_mapView->switchMapScene(scene))
    {
        delete scene;
        return;
    }
    const QString name = MapDocument::Text(image, "name");
    // A field the operator only reads: the name as views show it.
    m_leMapName->setText(name.isEmpty() ? Tr(emptyNameKey) : ShownText::Line(name));
}

void CEMapEditPage::switchMapScene(TiXmlElement* image)
{
    ShowMap(image, QStringLiteral("get map's name failed!"));
}

// Follows a map link, but only while Ctrl is held; a plain click does nothing here, so it stays
// free for other work on the hot spot.
void CEMapEditPage::mapItemClicked(void* pointer)
{
    // m_ctrl knows only the key events that reach this page. The application's modifier state
    // covers a Ctrl pressed while another widget had the focus.
    const bool control = m_ctrl || (QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    auto* item = static_cast<CMapLabelItem*>(pointer);
    if (!control || !item || !m_mapView)
    {
        return;
    }
    TiXmlElement* element = item->element();
    // Device hot spots end here: only a link to another map, with the id of its picture, can be
    // followed.
    if (!MapDocument::IsNamed(element, "IIMG") || !MapDocument::HasAttribute(element, "id"))
    {
        return;
    }
    if (TiXmlElement* image = m_mapView->findImage(MapDocument::Int(element, "id")))
    {
        ShowMap(image, QStringLiteral("Emap.Get map's name failed!"));
        return;
    }
    // The link names a picture that the library no longer has. The operator is asked, and the
    // answer 1 takes the hot spot off the shown map.
    if (UiSeams::Ask(QStringLiteral("Tip.Map source error!"), QStringLiteral("System.Prompt"), false) == 1)
    {
        if (CMapScene* shown = m_mapView->shownScene())
        {
            shown->removeItem(static_cast<QGraphicsItem*>(item));
        }
    }
}

void CEMapEditPage::listItemRclicked(CMyListWidgetItem* item)
{
    // The argument serves only as a test for an entry under the cursor. removeMapSource works on
    // the list's current item.
    if (!item)
    {
        return;
    }
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("remove it"));
    // A menu closed without a choice returns something other than this action, and nothing is
    // removed.
    if (UiSeams::ExecMenu(&menu, QCursor::pos()) == remove)
    {
        removeMapSource();
    }
}

// Takes the current picture out of the view, the document and the list. The order matters: the
// view has to let go of the map while the element still exists to give its id, and the list entry
// goes last because it supplied the pointer.
void CEMapEditPage::removeMapSource()
{
    auto* entry = dynamic_cast<CMyListWidgetItem*>(mapSourceList->currentItem());
    if (!entry)
    {
        return;
    }
    TiXmlElement* image = entry->element();
    if (MapDocument::HasAttribute(image, "id") && m_mapView)
    {
        m_mapView->removeMapScene(MapDocument::Int(image, "id"));
    }
    if (image)
    {
        if (TiXmlNode* parent = image->Parent())
        {
            // RemoveChild also deletes the element, so image must not be used afterwards. Only an
            // element that belongs to no parent is deleted directly; doing both would free it
            // twice.
            parent->RemoveChild(image);
        }
        else
        {
            delete image;
        }
    }
    // Deleting a list item also takes it out of its list widget.
    delete entry;
    // The library lost a picture: the file on disk still has it until the next save.
    m_changed = true;
}

void CEMapEditPage::onMapChanged()
{
    m_changed = true;
}

void CEMapEditPage::onShowWaringMesaage()
{
    if (!m_changed)
    {
        return;
    }
    // The answer 1 saves. Any other answer takes the same way as backBtn and clears the flag, so
    // the question is not repeated for the same edits.
    if (UiSeams::Ask(QStringLiteral("Tip.The map setting has changed,do you want to save now?"),
                     QStringLiteral("System.Prompt"), false) == 1)
    {
        // A save that failed keeps the flag: the question comes again.
        on_saveBtn_clicked();
        return;
    }
    on_backBtn_clicked();
    m_changed = false;
}

void CEMapEditPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
    {
        m_ctrl = true;
    }
    QWidget::keyPressEvent(event);
}

void CEMapEditPage::keyReleaseEvent(QKeyEvent* event)
{
    // The release of any key clears the flag, not just that of Ctrl. If Ctrl is still down,
    // mapItemClicked sees it through the keyboard modifiers.
    m_ctrl = false;
    QWidget::keyReleaseEvent(event);
}
