/*
 * Shows one of up to eight skin pictures according to whether the button is enabled, pressed,
 * hovered and checked. SetPicture reads the names from an ini section and passes them to
 * SetPictures; after that the mouse, resize and toggle handlers work out a state number and
 * ApplyState draws it. Numbers 0 to 3 are normal, hover, click and disabled, and 4 to 7 are the
 * same for a checked button. setCheckable has to come before the pictures are set, because the
 * picture list and m_bCheckable are settled then.
 */
#include "CVideoPicButton.h"

#include "CSkinReader.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QSettings>

#include <optional>

CVideoPicButton::CVideoPicButton(QWidget* parent)
    : QToolButton(parent), m_strFolder(CSkinReader::ButtonsDirOrAppDir())
{
}

void CVideoPicButton::SetPicture(const QString& section, bool styleSheetMode, const QString& file)
{
    const QString settingsPath = m_strFolder + QLatin1Char('/') + file;
    std::optional<QSettings> ini;
    if (CSkinReader::Readable(settingsPath))
        ini.emplace(settingsPath, QSettings::IniFormat);
    // Without a readable file every key reads as an empty string, and each picture path is then
    // just the folder.
    auto read = [&](const char* key)
    { return ini ? ini->value(section + QLatin1Char('/') + QLatin1String(key)).toString() : QString(); };
    QStringList keys = {QStringLiteral("Normal"), QStringLiteral("Hover"), QStringLiteral("Click"),
                        QStringLiteral("Disable")};
    if (isCheckable())
        keys << QStringLiteral("CheckNormal") << QStringLiteral("CheckHover") << QStringLiteral("CheckClick")
             << QStringLiteral("CheckDisable");
    QStringList pictures;
    for (const QString& key : keys)
        pictures << m_strFolder + QLatin1Char('/') + read(key.toLatin1().constData());
    SetPictures(pictures);
    if (!read("FontNormal").isEmpty())
        SetFontColours({read("FontNormal"), read("FontHover"), read("FontClick"), read("FontDisable")});
    m_bStyleSheetMode = styleSheetMode;
}

void CVideoPicButton::SetPictures(const QStringList& pictures)
{
    m_pictures = pictures;
    m_bCheckable = isCheckable();
    // SetPictures can run again; a second connection would apply each toggle twice.
    if (m_bCheckable && !m_bToggleConnected)
    {
        connect(this, &QToolButton::toggled, this, &CVideoPicButton::on_clicked);
        m_bToggleConnected = true;
    }
    ApplyState(m_bCheckable && isChecked() ? 4 : 0);
}

// Only stores the colours; they show from the next ApplyState. Short lists are padded so that each
// of the four looks has an entry.
void CVideoPicButton::SetFontColours(const QStringList& colours)
{
    m_fontColours = colours;
    while (m_fontColours.size() < 4)
        m_fontColours << QString();
    m_bHasFontColours = true;
}

void CVideoPicButton::SetEnabledState(bool enable)
{
    int state = enable ? 0 : 3;
    if (CheckedLook())
        state = enable ? 4 : 7;
    ApplyState(state);
    setEnabled(enable);
}

void CVideoPicButton::ApplyState(int state)
{
    // Only four pictures exist for a button that was not checkable when they were read.
    if (m_pictures.size() < 4 || state < 0 || state > 7 || state >= m_pictures.size())
        return;
    m_nState = state;
    const QString& picture = m_pictures.at(state);
    // Checked and unchecked looks share colours: states 1 and 5 both take entry 1.
    const QString colour = m_fontColours.value(state % 4);
    if (!m_bStyleSheetMode)
    {
        if (m_bHasFontColours)
            setStyleSheet(QStringLiteral("QToolButton{ color:") + colour + QLatin1Char('}'));
        QPixmap pixmap;
        // The picture is stretched to the current size, which is why resizeEvent applies the state
        // again; an empty size leaves nothing to scale to.
        if (pixmap.load(picture) && !size().isEmpty())
        {
            QPalette pal = palette();
            pal.setBrush(backgroundRole(),
                         QBrush(pixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            setPalette(pal);
            setAutoFillBackground(true);
        }
    }
    else if (m_bHasFontColours)
    {
        setStyleSheet(QStringLiteral("QToolButton{ color:") + colour +
                      QStringLiteral(";background-image:url(") + picture + QStringLiteral(")}"));
    }
    else
    {
        setStyleSheet(QStringLiteral("QToolButton{background-image:url(") + picture + QStringLiteral(")}"));
    }
}

void CVideoPicButton::mousePressEvent(QMouseEvent* e)
{
    m_bPressed = true;
    ApplyState(CheckedLook() ? 6 : 2);
    QToolButton::mousePressEvent(e);
}

void CVideoPicButton::mouseReleaseEvent(QMouseEvent* e)
{
    m_bPressed = false;
    // The base class toggles a checkable button only in the call below, so this uses the old check
    // state; the toggled signal then applies 6 or 2.
    if (isEnabled())
        ApplyState(CheckedLook() ? (m_bHovered ? 5 : 4) : (m_bHovered ? 1 : 0));
    QToolButton::mouseReleaseEvent(e);
}

void CVideoPicButton::enterEvent(QEnterEvent* e)
{
    m_bHovered = true;
    // Qt still delivers enter and leave to a disabled button; the check keeps the disabled picture
    // in place.
    if (isEnabled())
        ApplyState(CheckedLook() ? 5 : 1);
    QToolButton::enterEvent(e);
}

void CVideoPicButton::leaveEvent(QEvent* e)
{
    m_bHovered = false;
    // A button left while held down keeps its click picture.
    if (isEnabled())
        ApplyState(CheckedLook() ? (m_bPressed ? 6 : 4) : (m_bPressed ? 2 : 0));
    QToolButton::leaveEvent(e);
}

void CVideoPicButton::resizeEvent(QResizeEvent* e)
{
    const bool disabled = !isEnabled();
    if (CheckedLook())
        ApplyState(disabled ? 7 : m_bPressed ? 6 : m_bHovered ? 5 : 4);
    else
        ApplyState(disabled ? 3 : m_bPressed ? 2 : m_bHovered ? 1 : 0);
    QToolButton::resizeEvent(e);
}

void CVideoPicButton::on_clicked(bool checked)
{
    ApplyState(checked ? 6 : 2);
}
