# The install rules and the packages made of them, included by the root
# CMakeLists.txt: on Windows the ZIP, elsewhere the Debian package.
if(WIN32)
# The ZIP for Windows: xferwat.exe, the batch file, the README for Windows,
# the licence and the manual page as plain text in its Windows words, all
# text with DOS line ends. The files stand at the top of the ZIP, with no
# folder around them, so that unzipping into C:\XFERWAT puts xferwat.exe in
# C:\XFERWAT, as README.txt says.
find_program(XFERWAT_MANDOC mandoc REQUIRED)
find_program(XFERWAT_COL col REQUIRED)
set(windows_texts)
foreach(text IN ITEMS "xferwat.txt|docs/xferwat.1" "README.txt|docs/README-windows.txt" "LICENSE.txt|LICENSE")
  string(REPLACE "|" ";" text "${text}")
  list(GET text 0 output)
  list(GET text 1 input)
  set(render)
  if(output STREQUAL "xferwat.txt")
    set(render -DMANDOC=${XFERWAT_MANDOC} -DCOL=${XFERWAT_COL})
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${input} -DOUTPUT=${CMAKE_BINARY_DIR}/${output}
              ${render} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${input} cmake/windows_text.cmake VERBATIM)
  list(APPEND windows_texts ${CMAKE_BINARY_DIR}/${output})
endforeach()
add_custom_target(xferwat_windows_texts ALL DEPENDS ${windows_texts})
install(TARGETS xferwat RUNTIME DESTINATION .)
install(FILES examples/AFTERCAL.BAT ${windows_texts} DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME xferwat)
set(CPACK_SYSTEM_NAME win64)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86")
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
else()
include(GNUInstallDirs)
install(TARGETS xferwat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages go in compressed, as Debian keeps its pages; -n keeps
# the stamp out, so the same page gives the same bytes.
find_program(XFERWAT_GZIP gzip REQUIRED)
set(manual_pages)
foreach(page IN ITEMS xferwat xferwat-example-node)
  set(page_gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${page_gz}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1
      COMMAND ${XFERWAT_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}.1
      DEPENDS docs/${page}.1 VERBATIM)
  list(APPEND manual_pages ${page_gz})
endforeach()
add_custom_target(xferwat_manual ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README, which the example scripts point to.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licence in Debian's machine-readable form, where dpkg keeps it.
file(READ LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: xferwat\n\n"
    "Files: *\n"
    "Copyright: 2026 the xferwat developers\n"
    "License: Expat\n ${licence}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A package without a source package of its own is native, and Debian asks
# of it a changelog.gz in its own format.
set(XFERWAT_MAINTAINER "xferwat maintainers <maintainers@users.noreply.c-seed-db9aa672.example>")
file(WRITE ${CMAKE_BINARY_DIR}/doc/changelog
    "xferwat (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${XFERWAT_MAINTAINER}  Sun, 20 Dec 2026 10:00:00 +0000\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
    COMMAND ${XFERWAT_GZIP} -9nkf ${CMAKE_BINARY_DIR}/doc/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(xferwat_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(PROGRAMS examples/after-call.sh examples/mail-loop.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/xferwat-binkd.service examples/xferwat-binkd.timer examples/xferwat-binkd.cron
              examples/xferwat-hooks.pl DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/AFTERCAL.BAT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# A program linked statically is so on purpose (docs/DEVELOPING.md): loading
# the shared C library costs a run more than its own work.
get_target_property(xferwat_static_link xferwat XFERWAT_STATIC_LINK)
if(xferwat_static_link)
  file(WRITE ${CMAKE_BINARY_DIR}/lintian-overrides
       "# Linked statically: a run after every mail call costs its loading otherwise.\n"
       "xferwat: statically-linked-binary [usr/bin/xferwat]\n"
       "xferwat: embedded-library zlib [usr/bin/xferwat]\n")
  install(FILES ${CMAKE_BINARY_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME xferwat)
endif()

# The Debian package of what the install rules above put in place:
# cpack -G DEB in the build tree writes xferwat_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xferwat)
set(CPACK_PACKAGE_CONTACT "${XFERWAT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checks the last transfer of a FidoNet mail call and repairs it")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Run after each call of the FD mailer, xferwat reads the mailer's log and\n"
    "last-call file and tells a script by its exit status whether the last\n"
    "transfer broke off, whether it was a file or a mail packet, and whether\n"
    "it was received or sent. In auto mode it leaves a stored netmail message\n"
    "that makes the mailer poll again, request the file again or send it again.")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
endif()
