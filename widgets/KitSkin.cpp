/*
 * Passes the widgets' skin and text look-ups on to the application context, converting types where
 * the two sides differ. Nothing is cached here: each skin call fetches the context again and reads
 * its present value.
 */
#include "KitSkin.h"

#include "CPictureButton.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"

namespace KitSkin
{
static CAppContext* ctx()
{
    return CAppContext::GetInstance();
}

QString confValue(const QString& file, const QString& key)
{
    return ctx()->ConfValue(file, key);
}

QString iconPath(const QString& section, const QString& key)
{
    return ctx()->IconPath(section, key);
}

void toolButtonStyle(CPictureButton* button, const QString& file, const QString& section)
{
    ctx()->ToolButtonStyle(button, file, section);
}

QString buttonStyle(const QString& section, int& width, int& height, bool checkable, bool border,
                    const QString& file)
{
    // The context takes the file before the section and the border as a number, so the arguments
    // are reordered and true becomes 1.
    return ctx()->ButtonStyle(file, section, width, height, checkable, border ? 1 : 0);
}

QString tabButtonStyle(const QString& section, int& textStart, QRgb& normalColor, QRgb& checkedColor,
                       const QString& file)
{
    // The context fills QColor objects while callers keep QRgb values. Both outputs are
    // overwritten in every case: a colour left unset by the look-up comes back as opaque black,
    // not as the caller's earlier value.
    QColor normal;
    QColor checked;
    const QString style = ctx()->TabButtonStyle(file, section, textStart, normal, checked);
    normalColor = normal.rgb();
    checkedColor = checked.rgb();
    return style;
}

void checkButtonStyle(const QString& section, QString& normal, QString& hover, QString& checked,
                      QString& disable, const QString& file)
{
    ctx()->CheckButtonStyle(file, section, normal, hover, checked, disable);
}

QString borderColorText()
{
    return ctx()->m_borderColorText;
}

QRgb subSideItemColor()
{
    // rgb() drops the alpha channel, so a half-transparent colour is returned opaque.
    return ctx()->m_subSideItemColor.rgb();
}

QRgb subSideItemSelColor()
{
    return ctx()->m_subSideItemSelColor.rgb();
}

int subSideItemBorder()
{
    return ctx()->m_subSideItemBorder;
}

QRgb listItemBorderColor()
{
    return ctx()->m_listItemBorderColor.rgb();
}

QSize ptzPadSize()
{
    return ctx()->m_ptzPadSize;
}

int ptzOuterRadius()
{
    return ctx()->m_ptzOuterRadius;
}

int ptzInnerRadius()
{
    return ctx()->m_ptzInnerRadius;
}

int oemType()
{
    return ctx()->OemType();
}

QString text(const QString& key)
{
    return Tr(key);
}
} // namespace KitSkin
