/*
 * Lays out two buttons and a switch in a small grid and turns their clicks into requests. The
 * e-map and storage requests go through AskMain, which picks the hook or the main window; the
 * alarm click leaves as a signal for the frame holding the page. The switch is driven by the
 * shared backup state in CAppContext: a click reads it to choose the request, and
 * slot_ChangeBackUpBtn reads it again to set what is shown. SetupForm has to run first, since the
 * rest of the constructor uses the widgets it creates.
 */
#include "ui/liveview/CToolsMoreWidget.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/XMLUserInfo.h"
#include "ui/mainwindow/CMainWidget.h"
#include "widgets/CPictureButton.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// One hook for the whole process, shared by all pages and read without a lock.
CToolsMoreWidget::MainHook g_mainHook;

} // namespace

void CToolsMoreWidget::SetMainHook(MainHook hook)
{
    g_mainHook = std::move(hook);
}

// The hook goes first and takes the action entirely, so the main window is not called as well.
// With neither a hook nor a main window the request is dropped silently.
void CToolsMoreWidget::AskMain(MainAction action)
{
    if (g_mainHook)
    {
        g_mainHook(action);
        return;
    }
    if (!g_pMainWidget)
    {
        return;
    }
    switch (action)
    {
    case ActionShowEmap:
        g_pMainWidget->slot_ShowEmap();
        break;
    case ActionStartBackup:
        g_pMainWidget->StartBackup(true);
        break;
    case ActionPauseBackup:
        g_pMainWidget->PauseBackup();
        break;
    case ActionResumeBackup:
        g_pMainWidget->ResumeBackup();
        break;
    }
}

CToolsMoreWidget::CToolsMoreWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Form>())
{
    SetupForm();
    CAppContext* context = CAppContext::GetInstance();
    CDataCenter* data = CDataCenter::GetInstance();
    ui->m_lbEMap->setText(Tr(QStringLiteral("Tools.E-Map")));
    ui->m_lbRdPlan->setText(Tr(QStringLiteral("Tools.TimeRecord")));
    ui->m_lbAlarmLink->setText(Tr(QStringLiteral("Tools.AlarmLink:")));
    ui->m_lbSVAC->setText(Tr(QStringLiteral("Tools.ShowType")));
    // Rights are those of the user who logged in; they do not change while the page lives.
    ui->m_btnEmap->setEnabled(data->HasRight(RightEmap));
    ui->m_btnAlarm->setEnabled(data->HasRight(RightAlarmLink));
    if (context->OemType() == CAppContext::OEM_TOLVANE)
    {
        // Gives the style rule for a picture, or an empty text when the file is missing, so that
        // the style sheet stays valid and merely lacks the image.
        auto picture = [context](const QString& key)
        {
            const QString path = context->IconPath(QStringLiteral("MainWnd"), key);
            return QFileInfo(path).isFile() ? QStringLiteral("background-image:url(%1);").arg(path)
                                            : QString();
        };
        // Replaces the 31 by 17 size that SetupForm gave the switch.
        ui->m_btnStoragePlan->setFixedSize(97, 27);
        ui->m_btnStoragePlan->setStyleSheet(
            QStringLiteral("QToolButton{border:0px;border-radius:5px;%1}QToolButton:checked{%2}")
                .arg(picture(QStringLiteral("off")), picture(QStringLiteral("on"))));
        setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    }
    else
    {
        context->ToolButtonStyle(ui->m_btnStoragePlan, QStringLiteral("PicSetting.Conf"),
                                 QStringLiteral("MainWig_onOFF_Chk"));
    }
    // A starting value from the saved settings; the first slot_ChangeBackUpBtn replaces it with
    // the running state. Setting it in code raises no clicked signal, so nothing is asked of the
    // main window.
    ui->m_btnStoragePlan->setChecked(data->Settings().Basic.StartRecordPlan);
    ui->m_btnStoragePlan->setEnabledState(data->HasRight(RightBackup));
    setFixedWidth(CAppContext::GetInstance()->MainSideContentWidth(242));
    for (auto [button, key] : {std::pair{ui->m_btnEmap, "map"}, std::pair{ui->m_btnAlarm, "alarm"}})
    {
        const QString path = context->IconPath(QStringLiteral("MainWnd"), QLatin1String(key));
        // A button whose picture file is missing keeps no icon instead of getting an empty one.
        if (QFileInfo(path).isFile())
        {
            button->setIcon(QIcon(path));
        }
    }

    connect(ui->m_btnEmap, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowEmap);
    connect(ui->m_btnAlarm, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowAlarmTessel);
    // Connected to clicked and not to toggled: slot_ChangeBackUpBtn calls setChecked, and with
    // toggled each correction of the switch would send a new request.
    connect(ui->m_btnStoragePlan, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ChangeStoragePlan);
    // Without a main window the switch is still corrected after each click and by
    // RefreshActiveWnd, but it hears no announced changes.
    if (g_pMainWidget)
    {
        connect(g_pMainWidget, &CMainWidget::sig_BackStatusChange, this,
                &CToolsMoreWidget::slot_ChangeBackUpBtn);
    }
    // Both widgets of the fourth row are hidden explicitly, so showing the page does not bring
    // them up and the grid gives them no height.
    ui->m_lbSVAC->hide();
    ui->m_btnShowType->hide();
}

CToolsMoreWidget::~CToolsMoreWidget() = default;

// Creates the widgets as children of layoutWidget, which belongs to the page. Form holds bare
// pointers only, so freeing it deletes no widget.
void CToolsMoreWidget::SetupForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ui->layoutWidget = new QWidget(this);
    ui->layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    outer->addWidget(ui->layoutWidget);
    ui->gridLayout = new QGridLayout(ui->layoutWidget);
    ui->gridLayout->setContentsMargins(0, 0, 6, 0);
    auto label = [this](const char* name)
    {
        auto* l = new QLabel(ui->layoutWidget);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [this](const char* name, int width, int height)
    {
        auto* b = new QToolButton(ui->layoutWidget);
        b->setObjectName(QLatin1String(name));
        // A width of 0 leaves the size to the button's own hint, as for m_btnShowType.
        if (width > 0)
        {
            b->setFixedSize(width, height);
        }
        return b;
    };
    ui->m_lbEMap = label("m_lbEMap");
    ui->m_btnEmap = button("m_btnEmap", 31, 20);
    ui->m_lbAlarmLink = label("m_lbAlarmLink");
    ui->m_btnAlarm = button("m_btnAlarm", 31, 20);
    ui->m_lbRdPlan = label("m_lbRdPlan");
    ui->m_btnStoragePlan = new CPictureButton(ui->layoutWidget);
    ui->m_btnStoragePlan->setObjectName(QStringLiteral("m_btnStoragePlan"));
    ui->m_btnStoragePlan->setCheckable(true);
    ui->m_btnStoragePlan->setFixedSize(31, 17);
    ui->m_lbSVAC = label("m_lbSVAC");
    ui->m_btnShowType = button("m_btnShowType", 0, 0);
    ui->gridLayout->addWidget(ui->m_lbEMap, 0, 0);
    ui->gridLayout->addWidget(ui->m_btnEmap, 0, 1, Qt::AlignRight);
    ui->gridLayout->addWidget(ui->m_lbAlarmLink, 1, 0);
    ui->gridLayout->addWidget(ui->m_btnAlarm, 1, 1, Qt::AlignRight);
    ui->gridLayout->addWidget(ui->m_lbRdPlan, 2, 0);
    ui->gridLayout->addWidget(ui->m_btnStoragePlan, 2, 1, Qt::AlignRight);
    ui->gridLayout->addWidget(ui->m_lbSVAC, 3, 0);
    ui->gridLayout->addWidget(ui->m_btnShowType, 3, 1, Qt::AlignRight);
}

// The pane number does not matter here; the call is used as one more occasion to bring the switch
// up to date.
void CToolsMoreWidget::RefreshActiveWnd(int)
{
    slot_ChangeBackUpBtn();
}

void CToolsMoreWidget::slot_ShowEmap()
{
    AskMain(ActionShowEmap);
}

void CToolsMoreWidget::slot_ShowAlarmTessel()
{
    emit sig_showAlarmTessel();
}

void CToolsMoreWidget::slot_ChangeStoragePlan(bool)
{
    // The state decides, not the position the click left the switch in: 0 starts, 2 pauses, 1 and
    // 3 resume, and another value asks for nothing. For example, a click in state 2 turns the
    // switch off and asks for a pause; if the state still reads 2 below, the switch goes back on
    // until a change is announced.
    switch (CAppContext::GetInstance()->m_backupState.load())
    {
    case 0:
        AskMain(ActionStartBackup);
        break;
    case 2:
        AskMain(ActionPauseBackup);
        break;
    case 1:
    case 3:
        AskMain(ActionResumeBackup);
        break;
    default:
        break;
    }
    // The click toggled the switch; it shows the state the program is in, also when nobody
    // announced a change.
    slot_ChangeBackUpBtn();
}

void CToolsMoreWidget::slot_ChangeBackUpBtn()
{
    // Only state 2 counts as on, so the states that a click would resume, 1 and 3, show as off.
    const bool on = CAppContext::GetInstance()->m_backupState.load() == 2;
    ui->m_btnStoragePlan->setChecked(on);
    // A disabled switch still gets the right checked state but keeps the picture it has.
    if (ui->m_btnStoragePlan->isEnabled())
    {
        ui->m_btnStoragePlan->setPictureIndex(on ? 4 : 0);
    }
}
