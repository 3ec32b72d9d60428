// The options of a main window under test.
#pragma once

#include "ui/mainwindow/CMainWidget.h"

// A main window that starts no plug-ins, backup, storage index or message thread.
inline CMainWidget::Options QuietOptions()
{
    CMainWidget::Options options;
    options.loadPlugins = false;
    options.startBackup = false;
    options.storageIndex = false;
    options.startMessageThread = false;
    return options;
}
