// How the alarm centre plugs into the main window: the alarm information dialog, the alarm video
// pop-up and the notice bar are registered as page factories before the window is built, and a
// host of the source list and the linkage page wires the two the same way everywhere.
#pragma once

class CAlarmLinkagePage;
class CAlarmSourceList;

namespace AlarmPages
{
void Register();
// The list hands its sources to the page, the page's saves reach the list; then the list loads.
void ConnectLinkage(CAlarmSourceList* list, CAlarmLinkagePage* page);
} // namespace AlarmPages
