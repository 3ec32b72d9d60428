/*
 * Puts two mode buttons above a drag-only device tree and swaps the tree's model to fit the
 * checked button. A click slot sets both buttons, calls ShowList(), which reads the mode back from
 * m_TVWallEditModeBtn, and only then emits editModeChanged, so receivers find the tree already
 * showing the new list. The constructor gives the tree no model; the first show or click does, and
 * a model once made is kept for later switches.
 */
#include "CTVWallOption.h"

#include "core/CInitLanguage.h"
#include "ui/liveview/CMyDeviceListModeModel.h"
#include "widgets/ShownNameDelegate.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeView>

namespace
{
constexpr ListMode kDecoderList = 2;
constexpr ListMode kCameraList = 5;
} // namespace

CTVWallOption::CTVWallOption(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CTVWallOption"));
    resize(195, 300);
    // The skin's own buttons, checked one included; only the width and padding are this panel's.
    setStyleSheet(QStringLiteral("QToolButton{max-width:253px;padding:0px 3px;}"));
    auto* layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_TVWallEditModeBtn = new QToolButton(this);
    m_TVWallEditModeBtn->setObjectName(QStringLiteral("m_TVWallEditModeBtn"));
    m_MonitorPlanModeBtn = new QToolButton(this);
    m_MonitorPlanModeBtn->setObjectName(QStringLiteral("m_MonitorPlanModeBtn"));
    for (QToolButton* button : {m_TVWallEditModeBtn, m_MonitorPlanModeBtn})
    {
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // setChecked() does not emit clicked(), so the starting mode is not announced; CTVWallPage
    // puts itself into the same mode in its own constructor.
    m_TVWallEditModeBtn->setChecked(true);
    m_TVWallEditModeBtn->setText(Tr(QStringLiteral("TVWall.TVWallConfig")));
    m_MonitorPlanModeBtn->setText(Tr(QStringLiteral("TVWall.TourConfig")));
    m_deviceTree = new QTreeView(this);
    ShownNameDelegate::ShowNamesOnOneLine(m_deviceTree);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_deviceTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_deviceTree->setDragEnabled(true);
    m_deviceTree->header()->hide();
    layout->addWidget(m_TVWallEditModeBtn, 0, 0);
    layout->addWidget(m_MonitorPlanModeBtn, 0, 1);
    layout->addWidget(m_deviceTree, 1, 0, 1, 2);

    connect(m_TVWallEditModeBtn, &QToolButton::clicked, this, &CTVWallOption::on_m_TVWallEditModeBtn_clicked);
    connect(m_MonitorPlanModeBtn, &QToolButton::clicked, this,
            &CTVWallOption::on_m_MonitorPlanModeBtn_clicked);
}

// Qt has already toggled the button when clicked() arrives, so a click on the checked one would
// leave neither checked; setting both here prevents that. The signal goes out even when the mode
// stays the same.
void CTVWallOption::on_m_TVWallEditModeBtn_clicked()
{
    m_TVWallEditModeBtn->setChecked(true);
    m_MonitorPlanModeBtn->setChecked(false);
    ShowList();
    emit editModeChanged(TVWALL_EDIT_MODE);
}

void CTVWallOption::on_m_MonitorPlanModeBtn_clicked()
{
    m_TVWallEditModeBtn->setChecked(false);
    m_MonitorPlanModeBtn->setChecked(true);
    // Has to come before model() is used below: until ShowList() has run once, the tree has no
    // model and model() is null.
    ShowList();
    // The site's groups open; a group's devices and a device's channels are made as the operator
    // opens them, not the whole site at once.
    const QModelIndex top = m_deviceTree->model()->index(0, 0);
    if (top.isValid())
    {
        m_deviceTree->expand(top);
    }
    emit editModeChanged(TOUR_CONFIG_MODE);
}

CMyDeviceListModeModel* CTVWallOption::DecoderModel()
{
    if (!m_decoderModel)
    {
        m_decoderModel = new CMyDeviceListModeModel(kDecoderList, this);
    }
    return m_decoderModel;
}

CMyDeviceListModeModel* CTVWallOption::CameraModel()
{
    if (!m_cameraModel)
    {
        m_cameraModel = new CMyDeviceListModeModel(kCameraList, this);
    }
    return m_cameraModel;
}

void CTVWallOption::ShowList()
{
    CMyDeviceListModeModel* model = m_TVWallEditModeBtn->isChecked() ? DecoderModel() : CameraModel();
    // Setting a model drops the tree's expanded rows and selection, so the one already shown is
    // left alone and a repeated show keeps them.
    if (m_deviceTree->model() != model)
    {
        m_deviceTree->setModel(model);
    }
}

void CTVWallOption::showEvent(QShowEvent* event)
{
    ShowList();
    QWidget::showEvent(event);
}
