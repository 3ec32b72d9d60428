# Installation: the runnable tree of the build (bin/ with the plugins in SDK/, beside it User/,
# Resources/, Language/) under <prefix>/${VISTREL_INSTALL_APPDIR}, the peer-to-peer libraries for
# outside programs under <prefix>/lib with their header and pkg-config file, and a desktop entry.
#
# Component "vistrel" is everything a site runs; of the stand-ins in sim/ it takes only the two outside
# libraries the client links (Configure, DDNSClientApi). Component "demo" holds the stand-ins that make
# the demo run (the simulated vendor SDKs and devices, the Marq plugin, the backup-program stand-in, the
# demo's plugin list, devices, alarm linkage and maps); it is installed only on request:
#   cmake --install <build> --component demo
# after the full installation (the demo's plugin list replaces the installed one). Nothing of
# component "vistrel" needs anything of "demo".
include(GNUInstallDirs)

set(VISTREL_INSTALL_APPDIR "${CMAKE_INSTALL_LIBDIR}/vistrel" CACHE STRING
    "Folder below the installation prefix that holds bin/, User/, Resources/ and Language/")
set(appDir ${VISTREL_INSTALL_APPDIR})
set(sdkDir ${appDir}/bin/SDK)

# Installed binaries find the libraries of their tree through run paths relative to themselves,
# never through the build folder. The build lays out its runnable tree as the installation does, so
# each binary is linked with its installed run path and is installed unchanged: a run path that the
# installation rewrote in place would be linked padded with empty entries to make room for the new
# one, and the loader reads an empty entry as the working folder of whoever starts the program.
function(vistrel_install_binaries component destination)
  set(rpath "$ORIGIN")
  if(destination MATCHES "/SDK/[^/]+$")
    # A vendor SDK layer finds the library its plugin folder shares with the others in SDK/common.
    list(APPEND rpath "$ORIGIN/../common")
  endif()
  set(exclude "")
  if(component STREQUAL "demo")
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  set_property(GLOBAL APPEND PROPERTY VISTREL_INSTALLED_TARGETS ${ARGN})
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}" BUILD_WITH_INSTALL_RPATH ON)
    install(TARGETS ${target}
            RUNTIME DESTINATION ${destination} COMPONENT ${component} ${exclude}
            LIBRARY DESTINATION ${destination} COMPONENT ${component} ${exclude})
  endforeach()
endfunction()

# ---- component vistrel
vistrel_install_binaries(vistrel ${appDir}/bin Vistrel Tessel Configure DDNSClientApi)
vistrel_install_binaries(vistrel ${sdkDir}/Nauvo Nauvo)
vistrel_install_binaries(vistrel ${sdkDir}/Brontel Brontel)
vistrel_install_binaries(vistrel ${sdkDir}/Quillon Quillon)
vistrel_install_binaries(vistrel ${sdkDir}/PlaySdk VistrelPlay)
install(FILES ${CMAKE_SOURCE_DIR}/plugins/SDKInfo.xml DESTINATION ${sdkDir} COMPONENT vistrel)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${appDir}/Resources COMPONENT vistrel
        PATTERN CMakeLists.txt EXCLUDE PATTERN tools EXCLUDE)
# The message boxes' button pictures are made by the build (ui/mainwindow).
install(FILES ${VISTREL_RUN_DIR}/Resources/buttons/sys_bdbtn_normal.png
              ${VISTREL_RUN_DIR}/Resources/buttons/sys_bdbtn_hover.png
              ${VISTREL_RUN_DIR}/Resources/buttons/sys_bdbtn_press.png
        DESTINATION ${appDir}/Resources/buttons COMPONENT vistrel)
install(FILES ${VISTREL_RUN_DIR}/Language/English.ini DESTINATION ${appDir}/Language COMPONENT vistrel)
# The default user tree: the global settings and the administrator "admin" (password "admin"),
# without devices. The demo adds its devices, alarm linkage and maps.
set(demoUserFiles "/admin/(data\\.xml|alarmlink\\.xml|maps(/.*)?)$")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/User/ DESTINATION ${appDir}/User COMPONENT vistrel
        REGEX "${demoUserFiles}" EXCLUDE)

# libzelkio and libzelkcclient: for outside programs, which include "p2p/cclient/zelk_cclient.h"
# and link with `pkg-config --cflags --libs zelkcclient`.
set_target_properties(zelkio zelkcclient PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
set_property(GLOBAL APPEND PROPERTY VISTREL_INSTALLED_TARGETS zelkio zelkcclient vistrel_language
             vistrel_mainwindow_pictures)
install(TARGETS zelkio zelkcclient LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vistrel)
set(zelkIncludeDir ${CMAKE_INSTALL_INCLUDEDIR}/zelkcclient)
install(FILES ${CMAKE_SOURCE_DIR}/p2p/cclient/zelk_cclient.h DESTINATION ${zelkIncludeDir}/p2p/cclient
        COMPONENT vistrel)
install(FILES ${CMAKE_SOURCE_DIR}/p2p/service/kwmp_records.h DESTINATION ${zelkIncludeDir}/p2p/service
        COMPONENT vistrel)
install(CODE "
  set(VISTREL_TEMPLATES \"${CMAKE_CURRENT_LIST_DIR}\")
  set(VISTREL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(VISTREL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(VISTREL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(VISTREL_APPDIR \"${appDir}\")
  set(VISTREL_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/InstallGenerated.cmake\")" COMPONENT vistrel)
# The menu's icon (drawn by resources/tools/kit with the skin's pictures).
install(FILES ${CMAKE_SOURCE_DIR}/resources/vistrel.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps COMPONENT vistrel)

# ---- component demo
vistrel_install_binaries(demo ${appDir}/bin Druvet)
vistrel_install_binaries(demo ${sdkDir}/common simdevice)
vistrel_install_binaries(demo ${sdkDir}/Marq Marq)
vistrel_install_binaries(demo ${sdkDir}/Nauvo NetSdkModule Orvalport)
vistrel_install_binaries(demo ${sdkDir}/Brontel hcnetsdk)
vistrel_install_binaries(demo ${sdkDir}/Quillon libmodel StreamReaderModule)
# The demo's plugin list must replace the installed one, but install skips a file whose time matches, to the
# second, that of the file in place, and a fresh checkout writes both lists within one second.
install(CODE "file(REMOVE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${sdkDir}/SDKInfo.xml\")"
        COMPONENT demo EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/SDK/ DESTINATION ${sdkDir} COMPONENT demo EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/User/ DESTINATION ${appDir}/User COMPONENT demo EXCLUDE_FROM_ALL
        FILES_MATCHING REGEX "${demoUserFiles}")

# ---- Debian package (cpack -G DEB): component "vistrel" under /usr; its dependencies are found by
# dpkg-shlibdeps from the libraries the binaries link. The vendor SDK libraries the plugins link are
# not Debian packages and are left out of them.
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR Vistrel)
set(CPACK_PACKAGE_CONTACT "Vistrel developers <vistrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for video surveillance")
set(CPACK_PACKAGE_DESCRIPTION "Vistrel watches live video from cameras and recorders in a grid of panes, \
steers PTZ cameras, plays back and downloads recordings, reacts to alarms and manages users and rights. \
Devices are reached through the plugins Nauvo, Brontel and Quillon over their vendors' SDKs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's SQLite driver is a plugin that Qt loads at run time, not a linked library: no derivation sees it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6sql6-sqlite)
include(CPack)
