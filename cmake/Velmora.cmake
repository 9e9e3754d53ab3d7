# Precompiled headers: the heavy headers most sources include (Qt's core types, Boost.JSON and, for
# tests, GoogleTest) are compiled once per kind of target instead of once per source. The first
# library and the test support library compile them; the other targets reuse theirs. Turn the
# option off to check that every source includes what it uses.
option(VELMORA_PRECOMPILED_HEADERS "Compile the heavy common headers once" ON)
set(VELMORA_LIBRARY_PCH_HEADERS
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QUrl> <QVariant>
  <boost/json.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <variant> <vector>)
set(VELMORA_TEST_PCH_HEADERS ${VELMORA_LIBRARY_PCH_HEADERS}
  <QCoreApplication> <QTemporaryDir>
  # GoogleMock is not here: few test binaries use it (each includes it at the head of its batch,
  # see tests/platform), and every other batch would load it with the header.
  <gtest/gtest.h>)

function(velmora_precompiled_headers name kind)
  # The fuzz build instruments some libraries and not others: a header compiled for one would not
  # fit the other.
  if(NOT VELMORA_PRECOMPILED_HEADERS OR VELMORA_FUZZ)
    return()
  endif()
  # A source that cannot use the header it is given (its definitions or options differ from the
  # owner's) would parse every header again without saying so but a warning: make that an error.
  target_compile_options(${name} PRIVATE -Werror=invalid-pch)
  get_property(_owner GLOBAL PROPERTY VELMORA_${kind}_PCH_OWNER)
  if(_owner)
    target_precompile_headers(${name} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${name} PRIVATE ${VELMORA_${kind}_PCH_HEADERS})
    set_property(GLOBAL PROPERTY VELMORA_${kind}_PCH_OWNER ${name})
  endif()
endfunction()

# The tests' own sources (test binaries and their support library) compile without optimisation:
# they call into the optimised libraries, and optimising them costs more compile time than it saves
# in running them. The libraries and bench/ keep the build type's flags (-O1 -DNDEBUG for CI, the
# libraries then at VELMORA_CI_LIBRARY_OPTIMISATION, see below); NDEBUG stays as it is, so inline code
# shared with the libraries sees the same assertions. Turn the option on to compile the tests with
# the build type's optimisation too.
option(VELMORA_OPTIMISED_TESTS "Compile the tests' own sources with the build type's optimisation" OFF)
# The tests' code needs no section for each function (that is for the program's start order, see
# CMakeLists.txt): it compiles and links with fewer sections.
function(velmora_test_compile_options name)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter
    "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-function-sections>" "$<$<COMPILE_LANG_AND_ID:C,GNU>:-fno-function-sections>")
  if(NOT VELMORA_OPTIMISED_TESTS)
    # After the build type's flags on the command line: the last -O wins.
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

# Meta-object code: a target none of whose sources declares a meta-object (Q_OBJECT, Q_GADGET,
# Q_NAMESPACE...) runs no moc. A library's source ends with `#include "moc_<its header>.cpp"`, so
# that the header's meta-object code compiles in the source's batch, whose headers are parsed
# already, instead of in mocs_compilation.cpp, which would parse them all again. A target whose
# headers declare none, or only such ones, gets an empty mocs_compilation.cpp, which then compiles
# without the precompiled header, whose loading alone costs half a second a target. Call after every
# source is added. KEEP_AUTOMOC: moc runs all the same (a library a QML module is built on later
# needs its metatypes).
function(velmora_meta_object_code name)
  cmake_parse_arguments(ARG "KEEP_AUTOMOC" "" "" ${ARGN})
  get_target_property(_sources ${name} SOURCES)
  get_target_property(_folder ${name} SOURCE_DIR)
  set(_any OFF)
  set(_in_headers OFF)
  foreach(_source IN LISTS _sources)
    if(NOT IS_ABSOLUTE "${_source}")
      set(_source "${_folder}/${_source}")
    endif()
    if(NOT EXISTS "${_source}")
      # Generated; it may hold anything.
      set(_any ON)
      set(_in_headers ON)
      continue()
    endif()
    file(STRINGS "${_source}" _declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA" LIMIT_COUNT 1)
    if(_declares)
      set(_any ON)
      if(_source MATCHES "\\.(h|hpp)$")
        # A header whose own source includes its moc file is compiled there, in the source's batch.
        get_filename_component(_base "${_source}" NAME_WE)
        string(REGEX REPLACE "\\.(h|hpp)$" ".cpp" _own "${_source}")
        set(_included "")
        if(EXISTS "${_own}" AND "${_own}" IN_LIST _sources)
          file(STRINGS "${_own}" _included REGEX "^#include \"moc_${_base}\\.cpp\"$" LIMIT_COUNT 1)
        endif()
        if(NOT _included)
          set(_in_headers ON)
        endif()
      endif()
    endif()
  endforeach()
  if(NOT _any AND NOT ARG_KEEP_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  if(NOT _in_headers)
    get_target_property(_binary ${name} BINARY_DIR)
    set_source_files_properties("${_binary}/${name}_autogen/mocs_compilation.cpp"
      TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Unity build: each library and test binary compiles its folder's sources in batches, one compiler
# run per batch, so the headers they share are parsed and their inline code generated once per batch
# instead of once per source. The sources of one folder then share a translation unit: names in
# their anonymous namespaces and file-static names must differ from one source to the next, and a
# helper of one source must not be a better match for a call in another than the function that call
# means (a using-directive in an anonymous namespace reaches every later source of the batch too).
# Turn the option off to compile every source on its own (e.g. to check that a source includes what
# it uses).
option(VELMORA_UNITY_BUILD "Compile each folder's sources in batches" ON)
# By default a folder is one batch: each further batch parses the folder's headers again and
# generates their inline code again. A smaller size gives a rebuild after a change less to compile.
set(VELMORA_UNITY_BUILD_BATCH_SIZE 0 CACHE STRING "Sources per unity batch (0: one batch per folder)")
set(VELMORA_TEST_UNITY_BUILD_BATCH_SIZE 0 CACHE STRING "Sources per unity batch of a test binary (0: one batch)")
function(velmora_unity_build name)
  if(VELMORA_UNITY_BUILD AND NOT VELMORA_FUZZ)
    set(_batch ${VELMORA_UNITY_BUILD_BATCH_SIZE})
    if(ARGC GREATER 1)
      set(_batch ${ARGV1})
    endif()
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${_batch})
    # A batch includes its sources like headers, and GCC warns about every anonymous-namespace type
    # used by a type of an included file; in a batch that is each source's own helper types.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One static library per source folder; sources are picked up from the folder itself. A program
# or plugin that links it takes only the objects it uses, and only the shared libraries those need
# (see VelmoraMacWidgets); a plugin that takes a batch takes every source in it, and with them the
# libraries they call. ALONE names sources that compile on their own for that reason.
# PLUGIN_SOURCES names the sources the desktop widgets plugin takes: they compile as one batch and
# the library's other sources as another, so that the plugin takes only the first.
# WIDGETS_PLUGIN marks a library the desktop widgets plugin links (see velmora_qml_glue).
# The CI build's libraries compile at -Og: their batches take about a sixth less processor time than
# at -O1 (the five largest measured: 1.16 to 1.34 times as long at -O1) and the whole suite runs in
# the same time. Benchmark figures from such libraries mean nothing, so tools/bench.sh refuses the
# folder; a CI folder meant for benchmarks is configured with -DVELMORA_CI_LIBRARY_OPTIMISATION=
# (empty: the build type's -O1). Other build types ignore it.
set(VELMORA_CI_LIBRARY_OPTIMISATION "-Og" CACHE STRING
  "The CI build's optimisation flag for the libraries (empty: the build type's flags)")
# The versioned file name (the ELF soname) of a shared library, which a program that opens it at
# run time asks the dynamic linker for: "libsqlite3.so.0" for .../libsqlite3.so.
function(velmora_shared_library_soname variable library)
  execute_process(COMMAND readelf -d "${library}" OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _result ERROR_QUIET)
  string(REGEX MATCH "Library soname: \\[([^]]+)\\]" _match "${_dynamic}")
  if(NOT _result EQUAL 0 OR NOT _match)
    message(FATAL_ERROR "${library} names no soname")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(velmora_library name)
  cmake_parse_arguments(ARG "WIDGETS_PLUGIN" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE;ALONE;PLUGIN_SOURCES" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
  endforeach()
  if(NOT _sources)
    # A folder whose first sources are still to come.
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_stub} "")
    set(_sources ${_stub})
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_BUILD_TYPE STREQUAL "CI" AND VELMORA_CI_LIBRARY_OPTIMISATION)
    # After the build type's flags on the command line: the last -O wins.
    target_compile_options(${name} PRIVATE ${VELMORA_CI_LIBRARY_OPTIMISATION})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  velmora_precompiled_headers(${name} LIBRARY)
  velmora_unity_build(${name})
  if(ARG_WIDGETS_PLUGIN)
    set_target_properties(${name} PROPERTIES VELMORA_WIDGETS_PLUGIN ON)
  endif()
  foreach(_alone IN LISTS ARG_ALONE)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(ARG_PLUGIN_SOURCES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD_MODE GROUP)
    foreach(_source IN LISTS _sources)
      if(_source MATCHES "\\.cpp$")
        set_source_files_properties(${_source} PROPERTIES UNITY_GROUP library)
      endif()
    endforeach()
    foreach(_source IN LISTS ARG_PLUGIN_SOURCES)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_source})
        message(FATAL_ERROR "${name}: the plugin's source ${_source} is not in the folder")
      endif()
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_source} PROPERTIES UNITY_GROUP plugin)
    endforeach()
  endif()
  velmora_meta_object_code(${name} KEEP_AUTOMOC)
endfunction()

# One GoogleTest binary per test folder, registered with ctest. REAL_CLI names the GoogleTest
# patterns (Suite.*) of the tests that drive a real agent CLI under short time limits of its own:
# they run as a second entry, <name>_real_cli, labelled real_cli, which tools/test.sh runs once
# more when it fails; the binary's own entry runs every other test.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;REAL_CLI" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  velmora_test_compile_options(${name})
  # The binary's own functions are named in the call list a crash prints (see test_main.cpp).
  target_link_options(${name} PRIVATE -rdynamic)
  target_link_libraries(${name} PRIVATE velmora_test_support ${ARG_DEPS})
  velmora_precompiled_headers(${name} TEST)
  velmora_unity_build(${name} ${VELMORA_TEST_UNITY_BUILD_BATCH_SIZE})
  velmora_meta_object_code(${name})
  if(ARG_REAL_CLI)
    list(JOIN ARG_REAL_CLI ":" _real_cli)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no --gtest_filter=-${_real_cli})
    add_test(NAME ${name}_real_cli COMMAND ${name} --gtest_color=no --gtest_filter=${_real_cli})
    set_tests_properties(${name}_real_cli PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software"
      TIMEOUT 900
      LABELS real_cli)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software"
    TIMEOUT 900)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# The programs a test binary starts (the program itself, a helper program, a plug-in it loads) must
# be built before the tests run, not before the binary compiles: they are inputs of its link alone,
# so that its sources compile while the programs are still being built (a target dependency would
# hold every source of the binary back until the programs are linked, at the end of the build).
function(velmora_test_runs name)
  foreach(_program IN LISTS ARGN)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${_program}>)
  endforeach()
endfunction()

# Calls `command` with each target that a folder from `directory` down declares, the folder's own
# targets before those of the folders below it.
function(velmora_each_target directory command)
  get_property(_targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    cmake_language(CALL ${command} ${_target})
  endforeach()
  get_property(_folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(_folder IN LISTS _folders)
    velmora_each_target(${_folder} ${command})
  endforeach()
endfunction()

# QML modules compile their files to byte code only, with no C++ for the bindings: the generated
# sources then compile in about half the time, and a page is created about a sixth slower while its
# updates cost the same (bench/board_page_benchmark, bench/surfaces_gallery_benchmark). The CI build,
# which is thrown away after its tests, takes the shorter build; every other build type keeps the
# bindings compiled to C++. Called once, after every folder has declared its targets.
if(CMAKE_BUILD_TYPE STREQUAL "CI")
  set(_velmora_qml_bytecode_only ON)
else()
  set(_velmora_qml_bytecode_only OFF)
endif()
option(VELMORA_QML_BYTECODE_ONLY "Compile QML to byte code only, with no C++ for the bindings"
  ${_velmora_qml_bytecode_only})
function(velmora_qml_bytecode_only directory)
  if(VELMORA_QML_BYTECODE_ONLY)
    velmora_each_target(${directory} _velmora_qml_bytecode_only_target)
  endif()
endfunction()
function(_velmora_qml_bytecode_only_target target)
  get_target_property(_uri ${target} QT_QML_MODULE_URI)
  if(_uri)
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
endfunction()

# Each QML module's generated glue (the plugin class, the object that imports the plugin and the
# loader of the compiled QML) is a target of its own that CMake compiles without a precompiled
# header; each of those tiny sources then parses Qt's core headers for seconds. They share the
# libraries' precompiled header, whose flags they have. The type registration registers the module
# when the program starts: in a library the desktop widgets plugin links, it stays out of the unity
# batches, so that the widgets host, which links the library for other sources and loads the plugin,
# does not register the module a second time. Called once, after every folder has declared its
# targets.
function(velmora_qml_glue directory)
  velmora_each_target(${directory} _velmora_qml_glue_target)
endfunction()
function(_velmora_qml_glue_target target)
  get_property(_owner GLOBAL PROPERTY VELMORA_LIBRARY_PCH_OWNER)
  # A resource's object library (qt_add_resources, a QML module's files) holds only what rcc
  # writes: no meta-object, so no moc step (each costs a process and a scan of its sources).
  if(target MATCHES "_resources_[0-9]+$")
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    return()
  endif()
  get_target_property(_uri ${target} QT_QML_MODULE_URI)
  if(NOT _uri)
    return()
  endif()
  get_target_property(_widgets_plugin ${target} VELMORA_WIDGETS_PLUGIN)
  if(_widgets_plugin)
    get_target_property(_binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${_binary_dir}/${target}_qmltyperegistrations.cpp TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(NOT _owner)
    return()
  endif()
  get_target_property(_plugin ${target} QT_QML_MODULE_PLUGIN_TARGET)
  if(NOT _plugin)
    set(_plugin ${target}plugin)
  endif()
  foreach(_glue IN ITEMS ${_plugin} ${_plugin}_init ${target}_qmlcache)
    if(TARGET ${_glue} AND NOT _glue STREQUAL _owner)
      target_precompile_headers(${_glue} REUSE_FROM ${_owner})
      target_compile_options(${_glue} PRIVATE -Werror=invalid-pch)
      # The glue declares its meta-objects in sources only: its mocs_compilation.cpp is empty.
      get_target_property(_glue_binary ${_glue} BINARY_DIR)
      set_source_files_properties(${_glue_binary}/${_glue}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${_glue}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  # The plugin's importer (Q_IMPORT_PLUGIN) and the compiled QML's loader declare no meta-object
  # at all: they run no moc.
  foreach(_glue IN ITEMS ${_plugin}_init ${target}_qmlcache)
    if(TARGET ${_glue})
      set_target_properties(${_glue} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

# moc runs through cmake/moc_launcher.sh, which leaves out the compiler's implicit include folders
# (the standard library, Boost, GoogleTest: no meta-object, no macro moc needs) that AUTOMOC passes
# it with the targets' own. A folder that holds Qt's headers stays. The meta-object code and the
# QML type descriptions moc writes are the same; each moc run takes about a third of the time.
set(VELMORA_MOC_LAUNCHER "")
get_target_property(VELMORA_MOC Qt6::moc LOCATION)
get_target_property(_velmora_qt_folders Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
set(_velmora_moc_skipped "")
foreach(_folder IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  if(NOT _folder IN_LIST _velmora_qt_folders)
    list(APPEND _velmora_moc_skipped "\"-I${_folder}\"")
  endif()
endforeach()
if(_velmora_moc_skipped)
  list(JOIN _velmora_moc_skipped "|" VELMORA_MOC_SKIPPED_INCLUDES)
  set(VELMORA_MOC_LAUNCHER ${PROJECT_BINARY_DIR}/moc_launcher.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc_launcher.sh.in ${VELMORA_MOC_LAUNCHER} @ONLY)
endif()
# Every target with AUTOMOC runs moc through the launcher. Called once, after every folder has
# declared its targets.
function(velmora_moc_launcher directory)
  if(VELMORA_MOC_LAUNCHER)
    velmora_each_target(${directory} _velmora_moc_launcher_target)
  endif()
endfunction()
function(_velmora_moc_launcher_target target)
  get_target_property(_automoc ${target} AUTOMOC)
  if(_automoc)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${VELMORA_MOC_LAUNCHER})
  endif()
endfunction()
