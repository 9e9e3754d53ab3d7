# The Debian package of the installed program, built by CPack (tools/package.sh). Its dependencies
# are the Debian packages the installed files need at run time: the shared libraries' packages as
# dpkg-shlibdeps finds them, and what the program only opens or starts while it runs (the QML
# modules it imports, Qt's speech plug-in, the C libraries it opens on first use: OpenSSL's
# libcrypto, SQLite and cmark-gfm with its extensions; node for the worktree scanning script).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-relay)
set(CPACK_PACKAGE_VENDOR "Velmora Relay")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VELMORA_PACKAGE_MAINTAINER "Velmora Relay developers <packages@velmora.invalid>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion for developers who run AI coding agents")
set(CPACK_PACKAGE_DESCRIPTION "Velmora Relay watches what AI coding agents (Codex, Claude Code,
Grok, Cursor and others) do on this computer and turns it into one picture
of tasks, phases, replies, usage quotas and resets: in a tray item, a main
window, a notch shelf at the top of the screen and desktop widgets.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libssl3, libsqlite3-0, libcmark-gfm-extensions0.29.0.gfm.6, nodejs, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtwebengine, qml6-module-qtwebchannel, qt6-speech-speechd-plugin, espeak-ng-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "git, lsof, speech-dispatcher-espeak-ng, gnome-keyring")

# The package's copyright and its Debian changelog (compressed as Debian wants it).
set(VELMORA_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
string(TIMESTAMP VELMORA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_velmora_doc "${PROJECT_BINARY_DIR}/packaging")
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in" "${_velmora_doc}/changelog.Debian" @ONLY)
find_program(VELMORA_GZIP gzip REQUIRED)
execute_process(COMMAND "${VELMORA_GZIP}" -9nf "${_velmora_doc}/changelog.Debian" RESULT_VARIABLE _velmora_gzip)
if(NOT _velmora_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the package's changelog")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" "${_velmora_doc}/changelog.Debian.gz"
  DESTINATION share/doc/${CPACK_PACKAGE_NAME})
include(CPack)
