// The main window. For now an empty window titled from Basic/Title of the global settings; the
// pages, the message pump and the orderly shut-down are built on it.
#pragma once

#include <QWidget>

class CMainWidget : public QWidget
{
    Q_OBJECT

public:
    // appDir: the program folder (the application folder when empty).
    explicit CMainWidget(QWidget* parent = nullptr, const QString& appDir = QString());
    ~CMainWidget() override;

    // Reopens the live panes saved in preview.xml at the last exit once their devices are
    // online, and a monitoring plan that was running. Nothing is saved yet, so there is
    // nothing to reopen.
    void LoadPreview();
};

// The one main window, set by main before it is shown and cleared when it is destroyed.
extern CMainWidget* g_mainWidget;
