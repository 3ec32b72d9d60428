// Whether the controls of a page lie whole in their window: in its rectangle, neither cut by the
// room their parents leave them nor scrolled away, and their texts read whole.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <QTabBar>

#include <functional>

inline QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline QString ControlName(const QWidget* w)
{
    QString name = QLatin1String(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
    {
        name += QStringLiteral(" '%1'").arg(button->text());
    }
    else if (const auto* label = qobject_cast<const QLabel*>(w))
    {
        name += QStringLiteral(" '%1'").arg(label->text());
    }
    return name;
}

// What the operator reads or handles on a page: buttons, boxes, fields, labels with text, lists,
// tables, tab bars, and what `alsoControl` names. The parts of a list's rows and of a compound
// control belong to it.
inline bool IsControl(const QWidget* w, const QWidget* page,
                      const std::function<bool(const QWidget*)>& alsoControl)
{
    for (const QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget())
    {
        if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QAbstractSpinBox*>(up) ||
            qobject_cast<const QComboBox*>(up) || qobject_cast<const QTabBar*>(up))
        {
            return false;
        }
    }
    if (const auto* label = qobject_cast<const QLabel*>(w))
    {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w) ||
           (alsoControl && alsoControl(w));
}

// Each shown control of `page` that is not whole in sight inside `window` adds a line to `cut`;
// the number of controls looked at.
inline int CheckControlsInSight(QWidget* page, QWidget* window, QStringList& cut,
                                const std::function<bool(const QWidget*)>& alsoControl = {})
{
    int controls = 0;
    for (QWidget* w : page->findChildren<QWidget*>())
    {
        if (!w->isVisible() || !IsControl(w, page, alsoControl))
        {
            continue;
        }
        ++controls;
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (w->width() <= 0 || w->height() <= 0 || !window->rect().contains(inWindow) ||
            w->visibleRegion() != QRegion(w->rect()))
        {
            cut << QStringLiteral("%1 at %2 shows %3")
                       .arg(ControlName(w), RectText(inWindow), RectText(w->visibleRegion().boundingRect()));
        }
    }
    return controls;
}
