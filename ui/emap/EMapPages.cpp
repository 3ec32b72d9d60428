#include "ui/emap/EMapPages.h"

#include "ui/emap/CEMapDlg.h"
#include "ui/emap/CEMapEditPage.h"
#include "ui/emap/CMapLabelItem.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/plans/CBusManagePage.h"

namespace EMapPages
{
void Register()
{
    EMapResources::Init();
    CMainWidget::RegisterPageFactory(CMainWidget::PageEMap,
                                     [](CMainWidget* main) { return new CEMapDlg(main); });
    // The editor is the business page's "busm.EMap" section; its tool-box entry has no panel.
    CBusManagePage::RegisterSection(CBusManagePage::SectionEMap,
                                    {nullptr, [](QWidget* parent) { return new CEMapEditPage(parent); }});
}
} // namespace EMapPages
