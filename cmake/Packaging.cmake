# Installation and the Debian package: both front ends, the desktop entry with its icon and
# AppStream data, the udev rule, manual pages, bash completion, and the CPack set-up that turns
# the installed tree into vekutility_<version>_<arch>.deb. The developer tools (vek-sim,
# vek-mkdb, vek-dbserver) are not installed: they serve tests and demos only.
include(GNUInstallDirs)

# The four-number version (VEK_VERSION_FOUR, the root CMakeLists.txt) is what --version prints,
# the manual pages show and the package carries.
if(TARGET vekutil)
  target_compile_definitions(vekutil PRIVATE VEK_FILE_VERSION="${VEK_VERSION_FOUR}")
endif()

# The programs, wherever they are built.
foreach(program vekutil VekUtility)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The rest is the Linux desktop's: udev, hicolor icons, AppStream, a .deb.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT TARGET vekutil)
  return()
endif()

set(VEK_APP_ID "tw.com.vekutility.VekUtility")
set(VEK_PACKAGE_MAINTAINER "VekUtility developers <support@vekutility.com.tw>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")
# udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d only, so a rule under /usr/local does
# nothing; the package always uses the /usr prefix (below). Set this to an absolute folder to
# install the rule outside the prefix.
set(VEK_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Folder for the udev rule, relative to the prefix or absolute")

# Dates for the changelog and the AppStream release; both honour SOURCE_DATE_EPOCH, so a package
# built twice from one commit is the same.
string(TIMESTAMP VEK_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VEK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_vek_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_vek_out ${PROJECT_BINARY_DIR}/packaging)
set(_vek_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vekutility)

# --- the udev rule and the files that need no tools ------------------------------------------

install(FILES ${_vek_pkg}/60-vek-unit.rules DESTINATION ${VEK_UDEV_RULES_DIR})
install(FILES ${_vek_pkg}/bash-completion/vekutil
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${_vek_pkg}/deb/copyright DESTINATION ${_vek_doc_dir})

if(TARGET VekUtility)
  install(FILES ${_vek_pkg}/vekutility.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${_vek_pkg}/vekutility.metainfo.xml.in ${_vek_out}/${VEK_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${_vek_out}/${VEK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${_vek_pkg}/icons/${VEK_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# A stripping install (the package's) also drops the compiler's .comment and .note sections,
# which a plain strip keeps and Debian's own packaging removes.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program vekutil VekUtility)
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
        if(EXISTS \"\${file}\")
          execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                  \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()")
endif()

# --- manual pages, PNG icons and the changelog, made at build time ---------------------------
#
# AUTO makes them when help2man, rsvg-convert and gzip are there (and the build is native), so a
# developer build does not need them; the package build asks for ON, which fails early when one
# is missing.

set(VEK_DOCS AUTO CACHE STRING "Manual pages, PNG icons and changelog: AUTO, ON or OFF")
set_property(CACHE VEK_DOCS PROPERTY STRINGS AUTO ON OFF)
find_program(VEK_HELP2MAN help2man)
find_program(VEK_RSVG_CONVERT rsvg-convert)
find_program(VEK_GZIP gzip)

set(_vek_docs OFF)
if(CMAKE_CROSSCOMPILING)
  # help2man would have to run the programs built for another machine.
  if(VEK_DOCS STREQUAL "ON")
    message(FATAL_ERROR "VEK_DOCS=ON needs a native build")
  endif()
elseif(VEK_DOCS)
  if(VEK_HELP2MAN AND VEK_RSVG_CONVERT AND VEK_GZIP)
    set(_vek_docs ON)
  elseif(VEK_DOCS STREQUAL "AUTO")
    message(STATUS "help2man, rsvg-convert or gzip missing: no manual pages, PNG icons or changelog")
  else()
    message(FATAL_ERROR "VEK_DOCS=ON needs help2man, rsvg-convert and gzip (scripts/package.sh installs them)")
  endif()
endif()

if(_vek_docs)
  set(_vek_outputs "")

  # help2man runs "<name> --help" and "<name> --version" and finds the program on PATH, so the
  # page says "vekutil", not the path it was built at. The desktop program parses --help before
  # Qt starts; the offscreen platform is only there should that ever change.
  function(_vek_manpage target name summary)
    set(page ${_vek_out}/man/${name}.1)
    set(includes ${ARGN} ${_vek_pkg}/man/${name}.h2m ${_vek_pkg}/man/common.h2m)
    set(include_args "")
    foreach(file IN LISTS includes)
      list(APPEND include_args --include=${file})
    endforeach()
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_vek_out}/man
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}"
              QT_QPA_PLATFORM=offscreen
              ${VEK_HELP2MAN} --no-info --section=1 --name=${summary} ${include_args}
              --output=${page} ${name}
      COMMAND ${VEK_GZIP} -9nf ${page}
      DEPENDS ${target} ${includes}
      COMMENT "Manual page ${name}(1)"
      VERBATIM)
    set(_vek_outputs ${_vek_outputs} ${page}.gz PARENT_SCOPE)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endfunction()

  # vekutil's COMMANDS section comes from its own help, one entry a subcommand.
  add_custom_command(
    OUTPUT ${_vek_out}/man/vekutil-commands.h2m
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_vek_out}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vekutil> -DNAME=vekutil
            -DOUTPUT=${_vek_out}/man/vekutil-commands.h2m -P ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake
    DEPENDS vekutil ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake
    VERBATIM)
  _vek_manpage(vekutil vekutil "update the speed-camera database of a GPS alert unit (command line)"
               ${_vek_out}/man/vekutil-commands.h2m)

  if(TARGET VekUtility)
    _vek_manpage(VekUtility VekUtility "update the speed-camera database of a GPS alert unit")
    foreach(size 16 24 32 48 64 128 256)
      set(png ${_vek_out}/icons/${size}x${size}/${VEK_APP_ID}.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_vek_out}/icons/${size}x${size}
        COMMAND ${VEK_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${_vek_pkg}/icons/${VEK_APP_ID}.svg
        DEPENDS ${_vek_pkg}/icons/${VEK_APP_ID}.svg
        COMMENT "Icon ${size}x${size}"
        VERBATIM)
      list(APPEND _vek_outputs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endif()

  # A native package keeps its changelog as changelog.gz; gzip -n leaves out the time stamp.
  configure_file(${_vek_pkg}/deb/changelog.in ${_vek_out}/changelog @ONLY)
  add_custom_command(
    OUTPUT ${_vek_out}/changelog.gz
    COMMAND ${VEK_GZIP} -9nkf ${_vek_out}/changelog
    DEPENDS ${_vek_out}/changelog
    VERBATIM)
  list(APPEND _vek_outputs ${_vek_out}/changelog.gz)
  install(FILES ${_vek_out}/changelog.gz DESTINATION ${_vek_doc_dir})

  add_custom_target(vek-docs ALL DEPENDS ${_vek_outputs})
endif()

# --- the Debian package ---------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vekutility)
set(CPACK_PACKAGE_VERSION ${VEK_VERSION_FOUR})
set(CPACK_PACKAGE_VENDOR "VekUtility developers")
set(CPACK_PACKAGE_CONTACT "${VEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update the speed-camera database of a GPS alert unit")
# Lines of at most 80 characters, as Debian's description field wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "VekUtility keeps the speed-camera database of a Vek-500 GPS speed-camera alert\n"
  "unit up to date. The unit hangs on USB as a virtual serial port: the program\n"
  "identifies it, downloads the current database over HTTPS, cuts it into the\n"
  "unit's piece files and writes them into the unit's flash, showing the progress.\n"
  "\n"
  "The package holds VekUtility, the desktop program, and vekutil, the command\n"
  "line. Its udev rule gives the user at the seat the unit's port without joining\n"
  "the dialout group and keeps ModemManager from probing the unit.")
# The package puts everything under /usr whatever prefix the build was configured with, so the
# udev rule always lands in /usr/lib/udev/rules.d, where udev reads it.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vekutility.com.tw/")
# Runtime dependencies come from the binaries themselves (dpkg-shlibdeps), never from a list
# that would go stale.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_vek_pkg}/deb/postinst ${_vek_pkg}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
