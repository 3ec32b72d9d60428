/*
 * Shows and hides a section's content and keeps the title in step. The event filter sees a press
 * before the title does, flips the section's state through isExpanding, then lets the event pass
 * so the title can flip its own check. The two states are stored separately: setExpanded sets
 * both, while isExpanding touches only the content.
 */
#include "CElasticWnd.h"

#include "CEladticTitle.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcKitSection, "vistrel.widgets.section")

namespace
{
// A widget's minimum height as a box layout takes it: its own minimum when one is set, otherwise
// its hint by its vertical size policy.
int MinimumHeightOf(const QWidget* widget)
{
    int height = widget->minimumHeight();
    if (height <= 0)
    {
        // A widget that may shrink counts with its minimum hint, one that may not with the larger
        // of its hints: Fixed with hints of 30 and 20 gives 30.
        const QSizePolicy::Policy policy = widget->sizePolicy().verticalPolicy();
        if (policy == QSizePolicy::Ignored)
            height = 0;
        else if (policy & QSizePolicy::ShrinkFlag)
            height = widget->minimumSizeHint().height();
        else
            height = qMax(widget->sizeHint().height(), widget->minimumSizeHint().height());
    }
    // An invalid hint has height -1 and becomes 0 here; a maximum height caps the rest.
    return qBound(0, height, widget->maximumHeight());
}
} // namespace

CElasticWnd::CElasticWnd(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 0, 1, 0);
    m_layout->setSpacing(0);
    // Keeps the title at the top edge when the section is taller than what it shows.
    m_layout->setAlignment(Qt::AlignTop);
    qCDebug(lcKitSection) << "Eletic" << this;
}

CElasticWnd::~CElasticWnd()
{
    qCDebug(lcKitSection) << "delete Eletic" << this;
}

void CElasticWnd::setTitleWidget(QWidget* title, bool sectionTitle)
{
    // Without this return, setting the same widget again would delete it and then use it.
    if (m_title == title)
        return;
    if (m_title)
    {
        m_layout->removeWidget(m_title);
        delete m_title;
    }
    m_title = title;
    m_sectionTitle = sectionTitle;
    if (title)
    {
        title->installEventFilter(this);
        // Position 0 keeps the title above the content whichever was set first.
        m_layout->insertWidget(0, title);
    }
}

void CElasticWnd::setContentWidget(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
    {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

int CElasticWnd::openMinimumHeight() const
{
    const QMargins margins = m_layout->contentsMargins();
    int height = margins.top() + margins.bottom();
    if (m_title)
        height += MinimumHeightOf(m_title);
    if (m_content)
        height += MinimumHeightOf(m_content);
    // Spacing lies only between two widgets: a title of 20, content of 100 and spacing of 4 need
    // 124 plus margins.
    if (m_title && m_content)
        height += qMax(0, m_layout->spacing());
    return height;
}

// Takes the wanted state as it is, without looking at m_keepOpen, and does not emit the section's
// own expanded signal.
void CElasticWnd::setExpanded(bool expanded)
{
    if (m_content)
        m_content->setVisible(expanded);
    if (m_sectionTitle)
        if (auto* title = qobject_cast<CEladticTitle*>(m_title.data()))
            title->setChecked(expanded);
    m_expanded = expanded;
}

// Returns the state reached, which differs from the request when m_keepOpen turns a hide into a
// show. It does not store the state; eventFilter does that with the result.
bool CElasticWnd::isExpanding(bool show)
{
    const bool shown = show || m_keepOpen;
    if (m_content)
        m_content->setVisible(shown);
    if (shown)
        emit expanded(this);
    return shown;
}

void CElasticWnd::setAlwaysExpanded(bool always)
{
    m_alwaysExpanded = always;
    if (!always)
        return;
    setExpanded(true);
    if (m_sectionTitle)
        if (auto* title = qobject_cast<CEladticTitle*>(m_title.data()))
        {
            title->setChecked(true);
            // Stops the title from flipping its arrow; the section's own toggle is stopped in
            // eventFilter.
            title->setClickable(false);
        }
}

void CElasticWnd::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

void CElasticWnd::setMargin(int margin)
{
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

bool CElasticWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers the second press of a quick pair as a double click. The title treats it as a
    // press by default, so leaving it out here would set arrow and content apart.
    if (watched == m_title &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        if (!m_alwaysExpanded)
            m_expanded = isExpanding(!m_expanded);
        // Sent for an always expanded section too, whose press toggles nothing.
        emit sig_activeWidget();
    }
    return QWidget::eventFilter(watched, event);
}
