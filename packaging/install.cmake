# Installs the program, its manual page, its menu entry and icons, and its documents where
# GNUInstallDirs puts them, and describes the Debian package that scripts/package.sh makes of them
# with CPack.
include(GNUInstallDirs)

set(pkg_src ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The changelog's latest entry and the manual page's footer carry the version too: stop when they
# lag behind project(VERSION).
string(REPLACE "." "\\." version_re "${PROJECT_VERSION}")
file(STRINGS ${pkg_src}/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^intrf5tr \\(${version_re}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry is not for ${PROJECT_VERSION}: ${latest}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/intrf5tr.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "\"intrf5tr ${version_re}\"")
  message(FATAL_ERROR "docs/intrf5tr.1: the .TH line does not name ${PROJECT_VERSION}: ${title}")
endif()

# The Debian copyright file, machine-readable, with the holder and the text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(licence_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" start)
if(licence_holder STREQUAL "" OR start LESS 0)
  message(FATAL_ERROR "LICENSE: no copyright line or no MIT permission text")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
# Each line indented by one space, each blank line a lone full stop.
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text " ${licence_text}")
configure_file(${pkg_src}/copyright.in ${pkg_out}/copyright @ONLY)

# Debian compresses manual pages and changelogs with gzip -9n (no name, no time stamp, so the
# bytes depend on the text alone), and other documents over 4 KiB as dh_compress does.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(intrf5tr_gzip source name)
  configure_file(${source} ${pkg_out}/${name} COPYONLY)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nkf ${pkg_out}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${pkg_out}/${name} failed: ${failed}")
  endif()
endfunction()
intrf5tr_gzip(docs/intrf5tr.1 intrf5tr.1)
intrf5tr_gzip(${pkg_src}/changelog changelog)
# Configure again whenever the README changes, so its size is checked again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
file(SIZE ${PROJECT_SOURCE_DIR}/README.md readme_size)
if(readme_size GREATER 4096)
  intrf5tr_gzip(README.md README.md)
  set(readme ${pkg_out}/README.md.gz)
else()
  set(readme README.md)
endif()

# Directories 755 whatever the umask of whoever builds: Debian wants no other mode.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS intrf5tr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (CPack's, or cmake --install --strip) also drops the compiler's notes, as
# dh_strip does; plain strip leaves them.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(installed_program "${CMAKE_INSTALL_BINDIR}/intrf5tr")
else()
  set(installed_program "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/intrf5tr")
endif()
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}${installed_program}\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${pkg_out}/intrf5tr.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The desktop's application menu runs it in a terminal, with the icons made from its picture.
install(FILES ${pkg_src}/intrf5tr.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS INTRF5TR_ICON_SIZES)
  install(FILES ${INTRF5TR_ICON_DIR}/icon-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME intrf5tr.png)
endforeach()
install(FILES ${readme} ${pkg_out}/changelog.gz ${pkg_out}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME intrf5tr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
  "intrf5tr maintainers <intrf5tr-maintainers@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interference pattern of five coherent point sources")
set(CPACK_PACKAGE_DESCRIPTION
  "intrf5tr computes the interference pattern of five coherent point sources of
equal strength and phase, 400 pixel units behind the screen, and paints it
pixel by pixel into a 640x480 16-colour window, one colour step for each
factor e of intensity, column by column as it is computed.

Ctrl+S in the window saves the picture as a PNG file. When the picture is
complete the program waits for a line on its console and prints its status;
the desktop's application menu starts it in a terminal. It runs on Wayland and
on X11, in a window of its own on each.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binary links, as dpkg-shlibdeps finds them. libdecor
# draws the Wayland window's title bar through a plugin, without which it has none: a dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
set(CPACK_STRIP_FILES ON)
include(CPack)
