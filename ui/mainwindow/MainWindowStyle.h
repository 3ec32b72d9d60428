// Style helpers shared by the main window's dialogs: the common picture-button style, the absolute
// resources folder and the settings file of the installation.
#pragma once

#include <QString>

class QWidget;

// Absolute "../Resources" below the program folder, without a trailing separator; empty when the
// folder does not exist.
QString ResourcesFolder();
// Absolute "../User" below the program folder.
QString UserRootFolder();
// The normal / hover / pressed / focus button style of the message boxes and the login box, with
// the pictures' folder made absolute.
QString CommonButtonStyle();
// Replaces every "../Resources" of a style by the absolute resources folder.
QString WithAbsoluteResources(const QString& style);
// Dresses a title bar of the main window's kind: the logo widget takes the size of the picture
// "NVRLogoText.png", so that it shows once and is not repeated across a wider widget, and the bar
// beside it takes the logo's height. Nothing changes when the picture is missing.
void ApplyTitleLogo(QWidget* logo, QWidget* bar);
// The bar's background: the skin's title picture, repeated across only, since it is lower than the
// bar, whose own background shows below it.
QString TitleBackStyle(const QString& barName, const QString& picture);
