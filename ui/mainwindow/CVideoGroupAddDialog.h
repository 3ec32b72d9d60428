// Asks for the name of the video group into which the live view puts a channel; offers the
// existing video groups and lets the operator type a new name.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QComboBox>
#include <QLabel>

class CPictureButton;

class CVideoGroupAddDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CVideoGroupAddDialog(QWidget* parent = nullptr);

    QString m_strGroupName; // the combo box text taken on OK
    QLabel* m_lbGroupName = nullptr;
    QComboBox* m_cmb = nullptr;
    CPictureButton* m_btnOK = nullptr;
    CPictureButton* m_btnCancel = nullptr;

public slots:
    void slot_btnOk();
    void slot_btnCancel();
};
