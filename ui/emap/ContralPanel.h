// The map view's control panel: four arrows and a zoom slider between zoom-in and zoom-out
// buttons, laid out at fixed places on a 56 x 218 widget.
#pragma once

#include <QCoreApplication>
#include <QIcon>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

// Creates the panel's widgets on a form the caller supplies and keeps plain pointers to them. The
// pointers are null until setupUi has run, and the form, as Qt parent, deletes the widgets, so
// they must not be used after it is gone. No signal is connected here; that is left to the owner.
class Ui_ContralPanel
{
public:
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    QToolButton* left = nullptr;
    QToolButton* right = nullptr;
    QSlider* slider = nullptr;
    QToolButton* smaller = nullptr;
    QToolButton* larger = nullptr;

    // Meant to run once per object: a second call would add a second set of children and overwrite
    // the pointers to the first.
    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
        {
            form->setObjectName(QStringLiteral("ContralPanel"));
        }
        form->resize(56, 218);
        form->setFixedSize(56, 218);
        form->setStyleSheet(
            QStringLiteral("QToolButton{border:1px solid rgb(102, 136, 204);border-radius:4px;}\n"
                           "QToolButton:pressed{border-style:inset;}"));
        up = button(form, "up", QRect(20, 0, 16, 16), ":/images/up.png");
        down = button(form, "down", QRect(20, 40, 16, 16), ":/images/down.png");
        left = button(form, "left", QRect(10, 20, 16, 16), ":/images/left.png");
        right = button(form, "right", QRect(30, 20, 16, 16), ":/images/right.png");
        slider = new QSlider(Qt::Vertical, form);
        slider->setObjectName(QStringLiteral("slider"));
        slider->setGeometry(QRect(18, 72, 21, 131));
        slider->setFocusPolicy(Qt::NoFocus);
        slider->setStyleSheet(QStringLiteral(
            "QSlider::groove:vertical{border-image:url(:/images/groove.png);width:10px;margin:3px;}"
            "QSlider::handle:vertical{border-image:url(:/images/block.png);width:20px;height:9px;margin:0 "
            "-3px;}"));
        // Created after the slider so that both zoom buttons are stacked above it: the slider
        // covers y 72 to 202, while this button starts at 200 and the other ends at 74.
        smaller = button(form, "smaller", QRect(20, 200, 16, 16), ":/images/smaller.png");
        larger = button(form, "larger", QRect(20, 59, 16, 16), ":/images/larger.png");
        form->setWindowTitle(QCoreApplication::translate("ContralPanel", "Form"));
    }

private:
    // The new button belongs to the form. Name and icon path are read as Latin-1, so keep them
    // ASCII.
    static QToolButton* button(QWidget* form, const char* name, const QRect& geometry, const char* icon)
    {
        auto* b = new QToolButton(form);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(QIcon(QLatin1String(icon)));
        return b;
    }
};

namespace Ui
{
class ContralPanel : public Ui_ContralPanel
{
};
} // namespace Ui
