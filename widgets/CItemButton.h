#pragma once
// A checkable item button of the item button box; a left press reports itself.

#include <QToolButton>

class CItemButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CItemButton(const QString& text, QWidget* parent = nullptr);

signals:
    void pressed(QWidget* button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The box decides the check state; a click alone never unchecks the current button.
    void nextCheckState() override {}
};
