// The tasks of the monitoring plan as a list of rows with an execute toggle each. Turning a
// toggle on runs that task's channel tours in the live view (any other running task is stopped
// first); turning it off stops the runner. Which task runs is kept in the application context,
// where the rest of the live view reads it, and shown again whenever the list is rebuilt.
#pragma once

#include "widgets/CMyCtrlList.h"
#include "widgets/CMyListItem.h"

#include <QRect>

#include <memory>

class QToolButton;

class CTourPlanListItem : public CMyListItem
{
    Q_OBJECT

public:
    static constexpr int kPositionRole = 32; // the task's position in the plan, from 0

    explicit CTourPlanListItem(QWidget* parent = nullptr);
    ~CTourPlanListItem() override;

    bool isExecuting() const;
    // Sets the toggle without telling anybody.
    void setExecuting(bool on);
    void setName(const QString& name);
    QToolButton* executeButton() const { return m_BtnExecute; }

signals:
    void sig_TourChanged(int position, bool run);

public slots:
    void slot_executeTourChanged(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The row itself is no list button: plain tool-button handling, no close glyph.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The row has no close glyph: the name ends before the toggle.
    QRect textRect() const override;

private:
    QToolButton* m_BtnExecute = nullptr;
};

class CTourPlanList : public CMyCtrlList
{
    Q_OBJECT

public:
    explicit CTourPlanList(QWidget* parent = nullptr);

    CTourPlanListItem* tourItem(int index) const;

public slots:
    void slot_itemUpdate();
    void slot_changeTourPlan(int position, bool run);
};
