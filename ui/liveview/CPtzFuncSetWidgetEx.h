// The PTZ set-up dialog of a live pane's channel for every device family but key 2: set and
// delete presets, add, delete and clear cruise points, set the line-scan limits and record a
// pattern. Families 4 and 6 also see the route's points with dwell time and speed. The dialog
// keeps no presets or routes of its own: its point table comes from the store and the answers.
#pragma once

#include "data/DataRecords.h"
#include "ui/liveview/CPtzSetupDialog.h"
#include "widgets/RangeSpinBox.h"

class CEladticTitle;
class CPictureButton;
class QFrame;
class QLabel;
class QLineEdit;
class QTableWidget;

class CPtzFuncSetWidgetEx : public CPtzSetupDialog
{
    Q_OBJECT

public:
    explicit CPtzFuncSetWidgetEx(QWidget* parent = nullptr);

    // Loads the dialog for a live pane; the caller shows it.
    void SetChannel(int pane, int device, int channel);
    // Any thread: the answer to a preset or cruise request and the request it answers.
    void OnConfigResult(const AppMessage& request, const AppMessage& answer);

    void RefreshTourTable(int route);
    void AddTourRow(PtzPresetInfo point);
    void RemoveTourRow(int preset, int pointIndex);
    void ClearTourTable();
    void SetTexts();

    int DeviceFac() const { return m_devFac; }
    // Index of the cruise point the operator works on; -1 while none is.
    int SelectedPoint() const { return m_selectedPoint; }

    struct Form
    {
        QFrame* frame = nullptr;
        CEladticTitle* m_lbPreset = nullptr;
        QLabel* m_lbPointNum = nullptr;
        RangeSpinBox* m_spinPoint = nullptr;
        QLabel* m_lbPointName = nullptr;
        QLineEdit* m_editName = nullptr;
        CPictureButton* m_btnAddPoint = nullptr;
        CPictureButton* m_btnDelPoint = nullptr;
        CEladticTitle* m_lbTour = nullptr;
        QLabel* m_lbTraceNm = nullptr;
        RangeSpinBox* m_spinTrace = nullptr;
        QLabel* m_lbPointNum2 = nullptr;
        RangeSpinBox* m_spinPoint2 = nullptr;
        QLabel* m_lbTime = nullptr;
        QLineEdit* m_editName_2 = nullptr;
        QLabel* m_lbSpeed = nullptr;
        QLineEdit* m_editSpeed = nullptr;
        QTableWidget* m_tableTrace = nullptr;
        CPictureButton* m_btnClear = nullptr;
        CPictureButton* m_btnAddPoint_2 = nullptr;
        CPictureButton* m_btnDelPoint_2 = nullptr;
    };
    const Form& form() const { return ui; }

public slots:
    void slot_OnBtnAddpoint();
    void slot_OnBtnDelpoint();
    void slot_OnBtnAddTracepoint();
    void slot_OnBtnDelTracepoint();
    void slot_OnBtnClearTrace();
    void slot_OnListSelected(int row, int column);
    void slot_OnTraceValueChanged(int route);

private:
    void BuildForm();
    void ApplyConfigResult(const AppMessage& request, const AppMessage& answer);
    // The preset name field, or the preset number when it is empty.
    QString PresetName() const;
    // Only these families keep dwell time and speed per point and show the route's points.
    bool FullCruiseEditor() const { return m_devFac == 4 || m_devFac == 6; }

    Form ui;
    int m_devFac = 0;
    int m_selectedPoint = 0;
};
