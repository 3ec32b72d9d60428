# Runs at install time and writes the installed files that name the installation prefix, which is
# known only then (cmake --install --prefix, cpack). Set by the caller: VISTREL_TEMPLATES (folder of
# the templates), VISTREL_LIBDIR, VISTREL_INCLUDEDIR, VISTREL_DATADIR, VISTREL_APPDIR, VISTREL_VERSION.
# Written straight to their places, so that installs into several prefixes at once do not meet.
set(VISTREL_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(pair IN ITEMS "zelkcclient.pc.in|${VISTREL_LIBDIR}/pkgconfig/zelkcclient.pc"
                      "vistrel.desktop.in|${VISTREL_DATADIR}/applications/vistrel.desktop")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 target)
  set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${target}")
  file(READ "${VISTREL_TEMPLATES}/${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  message(STATUS "Installing: ${target}")
  file(WRITE "${target}" "${text}")
endforeach()
