// The steps of bench_site's pages and users children: every page, window and dialog that lists the
// site opened from the live view, opened again and closed, keys typed in the trees' search boxes,
// and the users page with many operators opened and wheeled.
#pragma once

#include "SiteChild.h"

#include <vector>

class CMainWidget;
class QDialog;

namespace SiteBench
{
std::vector<Step> PagesSteps(CMainWidget* main);
std::vector<Step> UsersSteps(CMainWidget* main);

// The client's modal run of a dialog: answered at once, or, while a step holds dialogs open, the
// dialog's own loop, which the next step ends.
int ExecOrHoldDialog(QDialog* dialog);
} // namespace SiteBench
