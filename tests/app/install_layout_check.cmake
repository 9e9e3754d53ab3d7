# Installs the build into a fresh prefix and checks the layout the program relies on: the launcher
# and its scanning script beside velmora-relay, the desktop entry with both URL schemes, the icon,
# the web engine's library the program opens when it first shows a web page, and the desktop widget
# host with its widget extension and desktop entry.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE status
  OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/velmora-relay bin/git-tidewarden bin/git-tidewarden.js
    bin/velmora-widgets lib/velmora/VelmoraMacWidgets.so lib/velmora/libvelmora_web_engine_backend.so share/applications/app.velmora.WidgetHost.desktop
    share/applications/app.velmora.VelmoraRelay.desktop
    share/icons/hicolor/scalable/apps/app.velmora.VelmoraRelay.svg)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(program bin/velmora-relay bin/git-tidewarden bin/velmora-widgets)
  if(IS_DIRECTORY "${PREFIX}/${program}")
    message(FATAL_ERROR "${program} is a folder")
  endif()
  execute_process(COMMAND test -x "${PREFIX}/${program}" RESULT_VARIABLE executable)
  if(NOT executable EQUAL 0)
    message(FATAL_ERROR "${program} is not executable")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/app.velmora.VelmoraRelay.desktop" entry)
foreach(line "Exec=velmora-relay %U" "Icon=app.velmora.VelmoraRelay"
    "MimeType=x-scheme-handler/velmora;x-scheme-handler/app.velmora.relay.apple-signin;")
  string(FIND "${entry}" "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks \"${line}\"")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
