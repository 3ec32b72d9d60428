// A box with a text and no buttons: shown while the program waits for something that the operator
// cannot hurry, and ended by its owner.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QLabel>

class CMessageDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CMessageDialog(QWidget* parent = nullptr);
    void SetText(const QString& text);

    QLabel* m_labelText = nullptr;
};
