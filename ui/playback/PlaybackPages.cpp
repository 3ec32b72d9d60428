/*
 * No window is built here: the lambda makes one per call, with the main window as its parent.
 */
#include "ui/playback/PlaybackPages.h"

#include "media/CPlayBackMdl.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/playback/CPlayBackDlg.h"

namespace PlaybackPages
{
void Register()
{
    CPlayBackMdl::RegisterFactory();
    CMainWidget::RegisterPageFactory(
        CMainWidget::PagePlayback, [](CMainWidget* parent) -> QWidget* { return new CPlayBackDlg(parent); });
}
} // namespace PlaybackPages
