// Style helpers shared by the main window's dialogs: the common picture-button style, the absolute
// resources folder and the settings file of the installation.
#pragma once

#include <QString>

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
