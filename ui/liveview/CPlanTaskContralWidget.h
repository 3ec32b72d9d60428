// The tours page of the live tool tabs: the list of monitoring-plan tasks, rebuilt each time the
// page is shown so that it follows the plan pages' changes and the running task.
#pragma once

#include <QWidget>

class CTourPlanList;
class QLabel;
class QVBoxLayout;

class CPlanTaskContralWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CPlanTaskContralWidget(QWidget* parent = nullptr);

    CTourPlanList* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    CTourPlanList* m_list = nullptr;
    QLabel* m_lbNoTour = nullptr;
};
