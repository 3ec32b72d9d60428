// The widget-facing part of the translation object, kept apart so that the engine libraries
// need no QtWidgets.
#include "CInitLanguage.h"

#include <QWidget>

void CInitLanguage::TranslateWindowTitle(QWidget* widget) const
{
    if (!widget)
        return;
    const QString title = widget->windowTitle();
    if (!title.isEmpty())
        widget->setWindowTitle(GetText(title));
}
