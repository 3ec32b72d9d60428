// The small modal box that asks for a group name: the group tree of the device-management page
// uses it for adding and renaming groups, the live device tree for renaming. The caller checks
// the name; the field only keeps it within the 63 bytes a group name may hold.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QString>

class CPictureButton;
class QLabel;
class QLineEdit;

class CGroupAddDialog : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kNameBytes = 64; // the group record's name field, terminator included

    explicit CGroupAddDialog(QWidget* parent = nullptr);

    // The entered name, unchanged; empty until OK is pressed.
    QString GroupName() const { return m_groupName; }

    QWidget* m_form = nullptr;
    QLabel* m_lbGroupName = nullptr;
    QLineEdit* m_edGroupName = nullptr;
    CPictureButton* m_btnOK = nullptr;
    CPictureButton* m_btnCancel = nullptr;

public slots:
    void slot_btnOk();
    void slot_btnCancel();

private:
    QString m_groupName;
};
