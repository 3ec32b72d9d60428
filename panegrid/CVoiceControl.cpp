/*
 * Builds a parentless menu, so its creator must delete it, around a slider with values from 1 to
 * 10.
 */
#include "CVoiceControl.h"

#include <QSlider>
#include <QVBoxLayout>

CVoiceControl::CVoiceControl() : QMenu(nullptr)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_pSlider = new QSlider(Qt::Vertical, this);
    m_pSlider->setFixedHeight(100);
    m_pSlider->setRange(1, 10);
    m_pSlider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_pSlider);
}
