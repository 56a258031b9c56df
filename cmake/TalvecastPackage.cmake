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

# The demo: the simulated web client with its page script, the schema and demo data, and the
# demo start script (talvecast-demo).
install(DIRECTORY webclient-sim DESTINATION ${TALVECAST_SHARE})
install(FILES db/schema.sql db/demo.sql DESTINATION ${TALVECAST_SHARE}/db)
install(DIRECTORY db/demo-images DESTINATION ${TALVECAST_SHARE}/db)
install(PROGRAMS scripts/demo DESTINATION ${TALVECAST_SHARE}/scripts)
install(FILES scripts/mariadb-common.sh DESTINATION ${TALVECAST_SHARE}/scripts)
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(CREATE_LINK ../${TALVECAST_SHARE}/scripts/demo \"\${_bin}/talvecast-demo\" SYMBOLIC)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvecast)
set(CPACK_PACKAGE_VENDOR "Talvecast")
set(CPACK_PACKAGE_CONTACT "Talvecast <suporte@talvecast.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Marketing campaigns over WhatsApp from a campaign database")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Talvecast sends a business's marketing campaigns over WhatsApp Web, checks which
contacts' numbers have an account and turns incoming chats into bot sessions.
Campaigns are read from a MySQL/MariaDB database. Includes the support tool
zuduvuz-tool and a demo (talvecast-demo) with a private database and a
simulated web client.")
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
