#pragma once
// Skin and text look-ups of the control kit, gathered in one place so that every widget asks the
// application context the same way.

#include <QRgb>
#include <QSize>
#include <QString>

class CPictureButton;

namespace KitSkin
{
// A value of a skin file in the resources folder (style-sheet fragments of OEMStyle.conf).
QString confValue(const QString& file, const QString& key);
// Absolute path of an icon named in IconSetting.Conf.
QString iconPath(const QString& section, const QString& key);
// Dresses a picture button from a section of a skin file in the buttons folder.
void toolButtonStyle(CPictureButton* button, const QString& file, const QString& section);
// A QToolButton style sheet; width and height receive the section's size when it has one.
QString buttonStyle(const QString& section, int& width, int& height, bool checkable, bool border,
                    const QString& file);
// A tab-like QToolButton style sheet with its text start and text colours.
QString tabButtonStyle(const QString& section, int& textStart, QRgb& normalColor, QRgb& checkedColor,
                       const QString& file);
// The Normal, Hover, Checked and Disable pictures of a section.
void checkButtonStyle(const QString& section, QString& normal, QString& hover, QString& checked,
                      QString& disable, const QString& file);

QString borderColorText();
QRgb subSideItemColor();
QRgb subSideItemSelColor();
int subSideItemBorder();
QRgb listItemBorderColor();
QSize ptzPadSize();
int ptzOuterRadius();
int ptzInnerRadius();
int oemType();

// The translated text of a text key (the key itself when there is no translation).
QString text(const QString& key);
} // namespace KitSkin
