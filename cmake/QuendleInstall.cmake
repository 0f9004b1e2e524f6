# Installing Quendle: `cmake --install build [--prefix DIR]` puts the programs in the layout
# the build tree already has, so the installed program finds everything relative to itself:
#
#   bin/Quendle                    the application
#   libexec/quendle/Vigilor        the background watcher, and the privileged helper
#   lib/quendle/                   the plug-in Korvel.so and Quendle's own libraries
#   share/quendle/                 help book, sounds, images, strings, bundle information
#
# The files the desktop reads (menu entry, icons, file types, services) are installed by
# resources/. `cpack` (run in the build folder) makes a Debian package of the same install.

# The programs look for their parts one folder above their own (bin/../lib/quendle, ...):
# the install folders must keep those places, whatever the prefix.
foreach(dir LIBEXECDIR DATADIR)
  file(RELATIVE_PATH rel ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_${dir}})
  if(NOT rel MATCHES "^\\.\\./[^/]+$")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must lie beside CMAKE_INSTALL_BINDIR under the prefix "
                        "(Quendle finds its parts relative to bin/); got ${CMAKE_INSTALL_FULL_${dir}}")
  endif()
endforeach()

set(QUENDLE_INSTALL_PRIVATE_LIBDIR lib/quendle)

# Each binary finds Quendle's libraries by a path relative to itself.
foreach(target Quendle)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN/../${QUENDLE_INSTALL_PRIVATE_LIBDIR}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(target Vigilor KxAuthorizedTool)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN/../../${QUENDLE_INSTALL_PRIVATE_LIBDIR}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quendle)
  endif()
endforeach()
foreach(target KxApp KxAppWidgets Itemcore QuendleCore Korvel)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${QUENDLE_INSTALL_PRIVATE_LIBDIR})
  endif()
endforeach()

# ---- The Debian package: cpack in the build folder writes quendle_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quendle)
set(CPACK_PACKAGE_VENDOR "The Quendle developers")
# The project has no public address yet: the package names its makers and no mailbox.
set(CPACK_PACKAGE_CONTACT "The Quendle developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bookmark manager for the collections of several web browsers")
set(CPACK_PACKAGE_DESCRIPTION "Quendle opens the bookmark collections of web browsers and bookmark web services \
as documents to browse, search and edit with undo, and writes them back in each browser's own format. \
It sorts collections, finds duplicates, verifies links, migrates bookmarks between collections, and \
keeps collections sorted from a background watcher.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/lib/quendle)
# Loaded at run time rather than linked: the window system's plug-in and the SVG images.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# The keyring for web-service passwords, the administrator's dialog of the privileged write,
# the crontab tool.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, pkexec, cron")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "espeak-ng")
include(CPack)
