/*
 * Styles the handles from the skin and sends out the pane sizes after each resize or show.
 */
#include "CSplitter.h"

#include "KitSkin.h"

CSplitter::CSplitter(QWidget* parent) : QSplitter(parent)
{
    setStyleSheet(
        KitSkin::confValue(QStringLiteral("OEMStyle.conf"), QStringLiteral("/MultiView/ListHead_Split")));
}

void CSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    // A named list, because the signal takes a non-const reference.
    QList<int> s = sizes();
    emit splitterMoved(s);
}

void CSplitter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QList<int> s = sizes();
    emit splitterMoved(s);
}
