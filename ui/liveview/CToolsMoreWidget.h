// The more page of the live tool tabs: buttons that open the e-map window and the alarm video
// pop-up, and the switch of the storage plan that the backup program carries out. The switch shows
// the backup program's state, never the click: every click asks the main window, and the state it
// announces sets the switch.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class CPictureButton;
class QGridLayout;
class QLabel;
class QToolButton;

class CToolsMoreWidget : public QWidget
{
    Q_OBJECT

public:
    // What the page asks of the main window.
    enum MainAction
    {
        ActionShowEmap,
        ActionStartBackup, // with the storage plan's timed recording
        ActionPauseBackup,
        ActionResumeBackup,
    };
    using MainHook = std::function<void(MainAction action)>;
    // Test hook: answers in place of the main window; an empty hook restores it.
    static void SetMainHook(MainHook hook);

    explicit CToolsMoreWidget(QWidget* parent = nullptr);
    ~CToolsMoreWidget() override;

    void RefreshActiveWnd(int pane);

    struct Form
    {
        QWidget* layoutWidget = nullptr;
        QGridLayout* gridLayout = nullptr;
        QLabel* m_lbEMap = nullptr;
        QToolButton* m_btnEmap = nullptr;
        QLabel* m_lbAlarmLink = nullptr;
        QToolButton* m_btnAlarm = nullptr;
        QLabel* m_lbRdPlan = nullptr;
        CPictureButton* m_btnStoragePlan = nullptr;
        QLabel* m_lbSVAC = nullptr;
        QToolButton* m_btnShowType = nullptr;
    };
    const Form& form() const { return *ui; }

signals:
    void sig_showAlarmTessel();

public slots:
    void slot_ShowEmap();
    void slot_ShowAlarmTessel();
    void slot_ChangeStoragePlan(bool checked);
    void slot_ChangeBackUpBtn();

private:
    void SetupForm();
    static void AskMain(MainAction action);

    std::unique_ptr<Form> ui;
};
