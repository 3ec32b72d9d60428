// The client's palette and style sheet, taken from the run tree as the client applies them at
// start, so that a bench of a page paints what the operator sees. Needs VISTREL_RUN_DIR.
#pragma once

#include "app/Startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

// False, with the plain style left in place, when the run tree has no style file.
inline bool ApplyClientLook(QApplication& app)
{
    const QString clientDir = QStringLiteral(VISTREL_RUN_DIR "/bin");
    if (!QFileInfo::exists(QStringLiteral(VISTREL_RUN_DIR "/Resources/Style.conf")))
        return false;
    app.setPalette(ApplicationPalette(clientDir));
    app.setStyleSheet(ApplicationStyleSheet(clientDir));
    return true;
}
