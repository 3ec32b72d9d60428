/*
 * Keeps one picture index in step with the mouse, check and enabled states. Indices 0 to 3 are
 * normal, hover, pressed and disabled, and 4 to 7 are the same for a checked button. The event
 * handlers update the hover and press flags and choose an index from them; setPictureIndex() then
 * applies the text colour and the background picture.
 */
#include "CPictureButton.h"

#include <QPixmap>

CPictureButton::CPictureButton(QWidget* parent) : QToolButton(parent)
{
}

void CPictureButton::setPictures(const QStringList& pictures)
{
    m_pictures = pictures;
    // Remembered here, so a later setCheckable() changes the choice of pictures only after another
    // call of setPictures().
    m_checkableMode = isCheckable();
    // The unique connection keeps repeated calls from running the slot several times per toggle.
    if (m_checkableMode)
        connect(this, &QAbstractButton::toggled, this, &CPictureButton::on_clicked, Qt::UniqueConnection);
    setPictureIndex(m_checkableMode && isChecked() ? 4 : 0);
}

// Only stores the colours; they show at the next setPictureIndex(), so set them before the
// pictures to have them from the start.
void CPictureButton::setFontColors(const QStringList& colors)
{
    m_fontColors = colors;
    m_colorsSet = true;
}

void CPictureButton::setPictureIndex(int i)
{
    if (m_pictures.size() < 4)
        return;
    if (i >= 0 && i <= 7)
    {
        if (m_colorsSet)
        {
            // The checked states share the press colour.
            const int colorIndex = i <= 3 ? i : 2;
            // A colour list too short for the state leaves the style sheet as it was.
            if (colorIndex < m_fontColors.size())
                setStyleSheet(QStringLiteral("QToolButton{ border:0px;}QToolButton{color:") +
                              m_fontColors.at(colorIndex) + QStringLiteral("}"));
        }
        // An index beyond the list (a checked state of a button dressed while not checkable)
        // keeps the previous picture.
        if (i < m_pictures.size())
        {
            QPixmap picture(m_pictures.at(i));
            if (!picture.isNull())
            {
                QPalette pal = palette();
                // The picture is stretched to the current size, so it fits only until the next
                // resize.
                pal.setBrush(backgroundRole(),
                             QBrush(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
                setPalette(pal);
                setAutoFillBackground(true);
            }
            m_pictureIndex = i;
        }
    }
    update();
}

// Sets the picture along with the enabled state; calling setEnabled() directly would leave the old
// picture in place.
void CPictureButton::setEnabledState(bool enabled)
{
    if (checkedLook())
        setPictureIndex(enabled ? 4 : 7);
    else
        setPictureIndex(enabled ? 0 : 3);
    setEnabled(enabled);
}

void CPictureButton::on_clicked(bool checked)
{
    if (checked)
        setPictureIndex(m_pressed ? 6 : m_hovered ? 5 : 4);
    else
        setPictureIndex(m_pressed ? 2 : m_hovered ? 1 : 0);
}

void CPictureButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    QToolButton::mousePressEvent(event);
}

void CPictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the base class handles the release, since that may toggle the button and run
    // on_clicked(), which reads this flag.
    m_pressed = false;
    if (isEnabled())
    {
        if (checkedLook())
            setPictureIndex(m_hovered ? 5 : 4);
        else
            setPictureIndex(m_hovered ? 1 : 0);
    }
    QToolButton::mouseReleaseEvent(event);
}

void CPictureButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    if (isEnabled())
        setPictureIndex(checkedLook() ? 5 : 1);
    QToolButton::enterEvent(event);
}

void CPictureButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    if (isEnabled())
    {
        if (checkedLook())
            setPictureIndex(m_pressed ? 6 : 4);
        else
            setPictureIndex(m_pressed ? 2 : 0);
    }
    QToolButton::leaveEvent(event);
}

// Applies the current state's picture again to scale it to the new size.
void CPictureButton::resizeEvent(QResizeEvent* event)
{
    if (checkedLook())
        setPictureIndex(isEnabled() ? (m_pressed ? 6 : m_hovered ? 5 : 4) : 7);
    else
        setPictureIndex(isEnabled() ? (m_pressed ? 2 : m_hovered ? 1 : 0) : 3);
    QToolButton::resizeEvent(event);
}
