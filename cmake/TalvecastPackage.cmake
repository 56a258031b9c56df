# Installation layout and the Debian package (cpack in the build folder). The program finds its
# data through this layout: talvecast in <prefix>/bin with <prefix>/share/talvecast beside it is an
# installed copy and keeps its files in the user's folders (platform/AppFolders.h).

include(GNUInstallDirs)
# cpack packs what the build made (scripts/build first) instead of building every test again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(TALVECAST_SHARE ${CMAKE_INSTALL_DATADIR}/talvecast)

install(TARGETS talvecast zuduvuz-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/talvecast.desktop packaging/talvecast-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/talvecast.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/talvecast.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
# One sender without a desktop per phone number, as a unit of the user's service manager.
install(FILES packaging/talvecast-remetente@.service DESTINATION lib/systemd/user)

# The demo: the simulated web client with its page script, the schema and demo data, and the
# demo start script (talvecast-demo).
install(DIRECTORY webclient-sim DESTINATION ${TALVECAST_SHARE})
install(FILES db/schema.sql db/demo.sql db/demo-governador.sql DESTINATION ${TALVECAST_SHARE}/db)
install(DIRECTORY db/demo-images DESTINATION ${TALVECAST_SHARE}/db)
install(PROGRAMS scripts/demo DESTINATION ${TALVECAST_SHARE}/scripts)
install(FILES scripts/mariadb-common.sh DESTINATION ${TALVECAST_SHARE}/scripts)
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(CREATE_LINK ../${TALVECAST_SHARE}/scripts/demo \"\${_bin}/talvecast-demo\" SYMBOLIC)
")

# Debian's documentation of the package: the copyright file as it stands, the changelog and one
# manual page per program, compressed as Debian wants them (gzip -9n: no name or time inside, so
# the same sources give the same package). The pages are made from each program's --help.
set(TALVECAST_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(_docs ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(HELP2MAN_PROGRAM help2man)
add_custom_command(OUTPUT ${_docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_docs}
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${_docs}/changelog.gz
  DEPENDS packaging/changelog VERBATIM)
set(_doc_files ${_docs}/changelog.gz)
if(HELP2MAN_PROGRAM)
  # The demo's page is made through a link of the installed name, the name its help prints.
  file(MAKE_DIRECTORY ${_docs})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/scripts/demo ${_docs}/talvecast-demo SYMBOLIC)
  set(_man_talvecast "campaign program for WhatsApp Web with a campaign database")
  set(_man_zuduvuz-tool "support tool of Talvecast: numbers, page scripts, replies, reports, settings")
  set(_man_talvecast-demo "try Talvecast with a demo database and a simulated web client")
  foreach(program talvecast zuduvuz-tool talvecast-demo)
    if(TARGET ${program})
      set(_run $<TARGET_FILE:${program}>)
      set(_depends ${program})
    else()
      set(_run ${_docs}/${program})
      set(_depends scripts/demo)
    endif()
    add_custom_command(OUTPUT ${_docs}/${program}.1.gz
      COMMAND ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr --version-string=${TALVECAST_PACKAGE_VERSION}
              "--name=${_man_${program}}" --output=${_docs}/${program}.1 ${_run}
      COMMAND ${GZIP_PROGRAM} -9nf ${_docs}/${program}.1
      DEPENDS ${_depends} VERBATIM)
    list(APPEND _doc_files ${_docs}/${program}.1.gz)
    install(FILES ${_docs}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(WARNING "help2man not found (scripts/install-deps installs it): the package gets no manual pages")
endif()
add_custom_target(package_docs ALL DEPENDS ${_doc_files})
install(FILES packaging/copyright ${_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/talvecast)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvecast)
set(CPACK_PACKAGE_VENDOR "Talvecast")
set(CPACK_PACKAGE_CONTACT "Talvecast <suporte@talvecast.invalid>")
set(CPACK_PACKAGE_VERSION ${TALVECAST_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Marketing campaigns over WhatsApp from a campaign database")
# Lines of at most 80 characters (Debian Policy 3.4.1).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Talvecast sends a business's marketing campaigns over WhatsApp Web, checks
which contacts' numbers have an account and turns incoming chats into bot
sessions. Campaigns are read from a MySQL/MariaDB database. Includes the
support tool zuduvuz-tool and a demo (talvecast-demo) with a private database
and a simulated web client.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://talvecast.invalid/")
set(CPACK_STRIP_FILES ON)
# Libraries the binaries link come from dpkg-shlibdeps (Qt, libsodium, simdjson, and with Qt
# WebEngine its helper process); what Qt loads at run time is named here: the MySQL driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-mysql, qt6-translations-l10n")
# Only talvecast-demo needs these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-server, mariadb-client, python3")
include(CPack)
