// The tool tabs of the live side panel: a row of three tab buttons over one page, the
// monitoring-plan tours, the colour controls of the active pane and the more page (e-map, alarm
// video pop-up, storage-plan switch). Pages are built the first time their tab is chosen and kept.
// The frame hands the active-pane changes and the colour answers on to its pages.
#pragma once

#include "device/bus/AppMessage.h"

#include <QFrame>

class CColorControlWidget;
class CPlanTaskContralWidget;
class CToolsMoreWidget;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QToolButton;

class CToolsWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 150; // pixels

    explicit CToolsWidget(QWidget* parent = nullptr);

    // User-interface thread: the active live pane changed.
    void RefreshActiveWnd(int pane);
    // Any thread: colour values of a channel (15). They reach the colour page only while the
    // active pane shows that channel, checked again on the user-interface thread when they arrive.
    int OnColorResult(const AppMessage* msg);

    QToolButton* planTab() const { return m_btnPlanTask; }
    QToolButton* colorTab() const { return m_btnColor; }
    QToolButton* moreTab() const { return m_btnMore; }
    QWidget* currentPage() const { return m_currentPage; }
    CColorControlWidget* colorPage() const { return m_colorPage; }
    CPlanTaskContralWidget* planPage() const { return m_planPage; }
    CToolsMoreWidget* morePage() const { return m_morePage; }

signals:
    void sig_ShowAlarmTessel();
    void sig_setColor(int brightness, int contrast, int saturation, int hue);

public slots:
    void slot_tabChange(QAbstractButton* button);
    void slot_showAlarmTessel();

private:
    // Whether the active live pane shows the channel now.
    static bool ActivePaneShows(int devId, int channel);

    QGridLayout* m_layout = nullptr;
    QButtonGroup* m_tabs = nullptr;
    QToolButton* m_btnPlanTask = nullptr;
    QToolButton* m_btnColor = nullptr;
    QToolButton* m_btnMore = nullptr;
    QWidget* m_currentPage = nullptr;
    CColorControlWidget* m_colorPage = nullptr;
    CPlanTaskContralWidget* m_planPage = nullptr;
    CToolsMoreWidget* m_morePage = nullptr;
};
