# Sources that keep private helpers of the same names as a neighbour in their library: batches leave
# them apart (VISTREL_UNITY).
function(vistrel_unity_apart target)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

vistrel_unity_apart(vistrel_media media/CRemotePlayback.cpp device/CRealPlayHandleAnswers.cpp)
vistrel_unity_apart(vistrel_ui_devmanage ui/devmanage/CChangeDeviceNetWidget.cpp ui/devmanage/CDeviceAddPage.cpp
  ui/devmanage/CGroupManagerWidget.cpp)
vistrel_unity_apart(vistrel_ui_liveview ui/liveview/CToolsMoreWidget.cpp)
vistrel_unity_apart(vistrel_ui_playback ui/playback/CLocalRecordSearchWidget.cpp ui/playback/CPlayBackDlgControls.cpp)
vistrel_unity_apart(vistrel_ui_alarms ui/alarms/CAlarmLinkagePage.cpp ui/alarms/CAlarmLinkagePageForm.cpp ui/alarms/CAlarmNoticeSearch.cpp)
vistrel_unity_apart(vistrel_ui_emap ui/emap/CEMapDlg.cpp ui/emap/CEMapEditPage.cpp)
vistrel_unity_apart(vistrel_ui_settings ui/settings/CPersonnelManagePage.cpp)

# Kept in an object of its own: only programs that end the application context pull in the logic
# layer it calls.
vistrel_unity_apart(vistrel_app app/CAppContextRelease.cpp)
