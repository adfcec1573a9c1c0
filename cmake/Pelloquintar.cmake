# Small helpers shared by every folder.

include(${CMAKE_CURRENT_LIST_DIR}/PelloquintarLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PelloquintarTestSuites.cmake)

# pq_add_library(<name> [LAYER <layer>] [HEADERS] [SOURCES <file>...])
#
# A static library pq_<name> of the calling folder; includes are rooted at
# the repository. Every library of the system is made here.
#   LAYER    where the folder sits, lowest first: platform, kit, contracts
#            (sources/contracts), storage, stats or decisions, sources or
#            destinations (their implementations), catalog (sources/catalog),
#            session, a folder of ui (ui/common ... ui/list, ranked among
#            themselves), app or tools. Without it, the layer of the folder's
#            path (PelloquintarLayers.cmake). A link to a library of a higher
#            layer, or between sources and destinations, is refused when
#            CMake configures.
#   HEADERS  adds the folder's .h files: moc finds a QObject class that has
#            no source file of its own only there.
#   SOURCES  these files instead of the folder's .cpp files.
# Any other argument is a glob of the folder's sources, as in
# pq_add_library(<name> <glob>).
# Link with target_link_libraries(pq_<name> PUBLIC ... PRIVATE ...): PUBLIC
# only for what a header of the folder that others include needs itself.
# With PQ_PRECOMPILE_HEADERS, a library that uses Qt and QCoro gets the
# shared precompiled headers (below).
function(pq_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "HEADERS" "LAYER" "SOURCES")
  if(ARG_SOURCES)
    set(_sources ${ARG_SOURCES})
  elseif(ARG_UNPARSED_ARGUMENTS)
    list(TRANSFORM ARG_UNPARSED_ARGUMENTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    file(GLOB _sources CONFIGURE_DEPENDS ${ARG_UNPARSED_ARGUMENTS})
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_HEADERS)
    file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND _sources ${_headers})
  endif()
  add_library(pq_${name} STATIC ${_sources})
  target_include_directories(pq_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  pq_set_layer(pq_${name} ${ARG_LAYER})
  _pq_unity_library(pq_${name})
endfunction()

# pq_set_layer(<target> [<layer>]) : places a target made otherwise (an
# executable, a QML module) in a layer, by default its folder's, so that its
# links and its folder's includes are checked like a library's. A target
# left unplaced in a folder of the system gets its folder's layer when the
# configuration ends.
function(pq_set_layer target)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _pq_place(${target} "${_folder}" "${ARGN}")
endfunction()

# Places `target` in its folder's layer when the folder is one of the
# system's (a QML module of the tests stays unplaced).
function(_pq_place_if_layered target)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _pq_default_layer("${_folder}" _layer)
  if(_layer)
    _pq_place(${target} "${_folder}" ${_layer})
  endif()
endfunction()

function(_pq_place target folder layer)
  if(NOT layer)
    _pq_default_layer("${folder}" layer)
    if(NOT layer)
      message(FATAL_ERROR "${target}: the folder ${folder} has no layer of its own; name one with LAYER")
    endif()
  endif()
  _pq_layer_rank(${layer} _rank)
  get_property(_known GLOBAL PROPERTY PQ_FOLDER_LAYER_${folder})
  if(_known AND NOT _known STREQUAL layer)
    message(FATAL_ERROR "${target} (layer ${layer}) sits in ${folder}, whose layer is ${_known}")
  endif()
  set_property(GLOBAL PROPERTY PQ_FOLDER_LAYER_${folder} ${layer})
  set_property(GLOBAL APPEND PROPERTY PQ_LAYERED_FOLDERS ${folder})
  set_property(GLOBAL APPEND PROPERTY PQ_LAYERED_TARGETS ${target})
  set_target_properties(${target} PROPERTIES PQ_LAYER ${layer} PQ_LAYER_FOLDER "${folder}")
endfunction()

# Places the targets of `dir` and of the folders below it that nothing
# placed yet (made with add_library or add_executable, or by Qt's helpers
# for a QML module) in the layer of their folder.
function(_pq_place_unplaced dir)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${dir})
  _pq_default_layer("${_folder}" _layer)
  if(_layer)
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target ${_targets})
      get_target_property(_type ${_target} TYPE)
      get_target_property(_placed ${_target} PQ_LAYER)
      if(NOT _placed AND _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        _pq_place(${_target} "${_folder}" ${_layer})
      endif()
    endforeach()
  endif()
  get_property(_children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_child ${_children})
    _pq_place_unplaced(${_child})
  endforeach()
endfunction()

# Runs once every folder is read: refuses a link that breaks the layers and
# writes the folder map of the include check, with the QML modules each
# folder makes (the layer of a module's importers is checked against it).
function(_pq_check_layers)
  _pq_place_unplaced(${PROJECT_SOURCE_DIR})
  get_property(_targets GLOBAL PROPERTY PQ_LAYERED_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_layer ${_target} PQ_LAYER)
    get_target_property(_links ${_target} LINK_LIBRARIES)
    get_target_property(_interface ${_target} INTERFACE_LINK_LIBRARIES)
    set(_used "")
    foreach(_link ${_links} ${_interface})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
      if(TARGET "${_link}")
        get_target_property(_aliased ${_link} ALIASED_TARGET)
        if(_aliased)
          set(_link ${_aliased})
        endif()
        list(APPEND _used ${_link})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _used)
    get_target_property(_uri ${_target} PQ_QML_URI)
    if(_uri)
      get_target_property(_folder ${_target} PQ_LAYER_FOLDER)
      set_property(GLOBAL APPEND PROPERTY PQ_FOLDER_MODULES_${_folder} ${_uri})
    endif()
    foreach(_link ${_used})
      get_target_property(_link_layer ${_link} PQ_LAYER)
      if(_link_layer)
        _pq_layer_refusal(${_layer} ${_link_layer} _why)
        if(_why)
          # The leading space keeps CMake from wrapping the line.
          message(SEND_ERROR " ${_target} (layer ${_layer}) may not link ${_link} (layer ${_link_layer}): ${_why}")
        endif()
      endif()
    endforeach()
  endforeach()

  get_property(_folders GLOBAL PROPERTY PQ_LAYERED_FOLDERS)
  list(REMOVE_DUPLICATES _folders)
  list(SORT _folders)
  set(_map "")
  foreach(_folder ${_folders})
    get_property(_layer GLOBAL PROPERTY PQ_FOLDER_LAYER_${_folder})
    get_property(_modules GLOBAL PROPERTY PQ_FOLDER_MODULES_${_folder})
    list(JOIN _modules " " _modules)
    string(STRIP "${_folder} ${_layer} ${_modules}" _line)
    string(APPEND _map "${_line}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layers.txt CONTENT "${_map}")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _pq_check_layers)

# Precompiled headers (opt-in): the Qt, QCoro and GoogleTest headers most
# units include, parsed once per build instead of once per unit. Three donor
# targets make them, and every library and test binary that uses Qt and
# QCoro, and every test binary that uses no Qt, reuses the one that fits: gcc
# takes a precompiled header only with the flags and defines it was made
# with, and Qt compiles its users with -fPIC. nlohmann/json.hpp stays out: the
# code confines it to the units that handle JSON.
# Off by default: with -g the headers come to 180-200 MB, and loading them
# costs a unit about what parsing saves (measured on 8 sampled library units:
# 64 CPU-s with them, 70 without; a test unit: 29 with, 25 without).
option(PQ_PRECOMPILE_HEADERS "Precompile the Qt, QCoro and GoogleTest headers" OFF)
set(_pq_pch_qt <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture> <QList> <QObject> <QString>
               <QStringList> <QThread> <qcoro/qcorotask.h> <qcoro/qcorofuture.h>)
set(_pq_pch_test <gtest/gtest.h>)

# Makes the donors once the packages are found: pq_pch_library for the
# libraries, pq_pch_test_qt and pq_pch_test for the test binaries with Qt
# and QCoro and for those without Qt.
function(pq_add_precompiled_header_donors)
  if(NOT PQ_PRECOMPILE_HEADERS)
    return()
  endif()
  set(_here ${PROJECT_SOURCE_DIR}/cmake/pch)
  add_library(pq_pch_library OBJECT ${_here}/donor.cpp)
  target_link_libraries(pq_pch_library PRIVATE Qt6::Core QCoro6::Core)
  _pq_pch_donor(pq_pch_library ${_pq_pch_qt})
  if(PQ_BUILD_TESTS)
    add_executable(pq_pch_test_qt ${_here}/donor_main.cpp)
    target_link_libraries(pq_pch_test_qt PRIVATE Qt6::Core QCoro6::Core GTest::gtest)
    _pq_pch_donor(pq_pch_test_qt ${_pq_pch_qt} ${_pq_pch_test})
    add_executable(pq_pch_test ${_here}/donor_main.cpp)
    target_link_libraries(pq_pch_test PRIVATE GTest::gtest)
    _pq_pch_donor(pq_pch_test ${_pq_pch_test})
  endif()
endfunction()

# Gives the donor `name` its headers and the checksum ccache hashes in place
# of the .gch (cmake/PelloquintarPchSum.cmake), in the target <name>_sum
# that the donor's users wait for.
function(_pq_pch_donor name)
  target_precompile_headers(${name} PRIVATE ${ARGN})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _config)
  separate_arguments(_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_config}}")
  list(APPEND _flags -std=c++${CMAKE_CXX_STANDARD})
  list(JOIN _flags "|" _flags)
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "|" _implicit)
  set(_property "$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>")
  file(GENERATE OUTPUT ${_dir}/pch_flags.txt CONTENT
"D $<JOIN:$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>>,|>
I $<JOIN:$<REMOVE_DUPLICATES:${_property}>,|>
O $<JOIN:$<TARGET_PROPERTY:${name},COMPILE_OPTIONS>,|>|${_flags}
S ${_implicit}
")
  add_custom_command(
    OUTPUT ${_dir}/cmake_pch.hxx.gch.sum
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DFLAGS=${_dir}/pch_flags.txt
            -DHEADER=${_dir}/cmake_pch.hxx -DOUTPUT=${_dir}/cmake_pch.hxx.gch.sum
            -P ${PROJECT_SOURCE_DIR}/cmake/PelloquintarPchSum.cmake
    DEPENDS ${_dir}/cmake_pch.hxx.gch ${_dir}/pch_flags.txt ${PROJECT_SOURCE_DIR}/cmake/PelloquintarPchSum.cmake
    COMMENT "Checksum of the precompiled headers of ${name}"
    VERBATIM)
  add_custom_target(${name}_sum DEPENDS ${_dir}/cmake_pch.hxx.gch.sum)
endfunction()

# Whether `target` sees the headers of `package` (a direct link, or one
# passed on through the interface of what it links), in `out`.
function(_pq_uses target package out)
  get_target_property(_queue ${target} LINK_LIBRARIES)
  set(_seen "")
  while(_queue)
    list(POP_FRONT _queue _item)
    if(_item STREQUAL package)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(_item MATCHES "^\\$<" OR NOT TARGET "${_item}" OR _item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_interface ${_item} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _queue ${_interface})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Runs once every folder is read, when the links are known: gives each
# library and test binary the donor whose header fits it.
function(_pq_attach_precompiled_headers)
  if(NOT PQ_PRECOMPILE_HEADERS)
    return()
  endif()
  # The Qt donors' headers include QCoro's: only a target that sees both
  # can read them.
  get_property(_libraries GLOBAL PROPERTY PQ_LAYERED_TARGETS)
  foreach(_target ${_libraries})
    get_target_property(_type ${_target} TYPE)
    _pq_uses(${_target} QCoro6::Core _qcoro)
    if(_type STREQUAL "STATIC_LIBRARY" AND _qcoro)
      _pq_reuse_precompiled_headers(${_target} pq_pch_library)
    endif()
  endforeach()
  # A test that sees Qt without QCoro fits neither (-fPIC, QCoro's headers).
  get_property(_tests GLOBAL PROPERTY PQ_TEST_TARGETS)
  foreach(_target ${_tests})
    _pq_uses(${_target} QCoro6::Core _qcoro)
    _pq_uses(${_target} Qt6::Core _qt)
    if(_qcoro)
      _pq_reuse_precompiled_headers(${_target} pq_pch_test_qt)
    elseif(NOT _qt)
      _pq_reuse_precompiled_headers(${_target} pq_pch_test)
    endif()
  endforeach()
endfunction()

function(_pq_reuse_precompiled_headers target donor)
  target_precompile_headers(${target} REUSE_FROM ${donor})
  add_dependencies(${target} ${donor}_sum)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _pq_attach_precompiled_headers)

# A library's files are compiled a few at a time in one unit, as a test
# binary's are (PQ_UNITY_TESTS, below): each file parses the same Qt, QCoro
# and project headers as its neighbours. So do the files qmlcachegen makes of
# each QML file (each in a namespace of its own, and most of its cost is
# parsing Qt's QML headers); the other files Qt's helpers write into the
# build folder (moc, the cache loader, type registrations, plugin
# initialisers) stay units of their own.
option(PQ_UNITY_LIBRARIES "Compile a library's files a few at a time in one unit" ON)
set(PQ_UNITY_LIBRARIES_BATCH 8 CACHE STRING "Library files in one unit")

function(_pq_unity_library target)
  if(PQ_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PQ_UNITY_LIBRARIES_BATCH})
    set_property(GLOBAL APPEND PROPERTY PQ_UNITY_LIBRARY_TARGETS ${target})
  endif()
endfunction()

# Runs once every folder is read, when Qt's helpers have added their
# generated files: keeps every file of the build folder out of the units.
function(_pq_keep_generated_files_alone)
  get_property(_targets GLOBAL PROPERTY PQ_UNITY_LIBRARY_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_source ${_sources})
      if(_source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${_source}")
        set(_source "${_dir}/${_source}")
      endif()
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${_source}" NORMALIZE _generated)
      if(_generated AND NOT _source MATCHES "/\\.rcc/qmlcache/.+_(qml|js|mjs)\\.cpp$")
        set_source_files_properties(${_source} TARGET_DIRECTORY ${_target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _pq_keep_generated_files_alone)

# A test binary's files are compiled a few at a time in one unit: they parse
# the same Qt, GoogleTest and project headers, which is most of their cost.
option(PQ_UNITY_TESTS "Compile a test binary's files a few at a time in one unit" ON)
set(PQ_UNITY_TESTS_BATCH 6 CACHE STRING "Test files in one unit")

# Compiles the named files of the calling folder (tests or a library's) each
# on its own: their helpers share names with a neighbour's. So too a file
# with a coroutine that keeps a lambda or a type of the file's anonymous
# namespace across a suspension: gcc takes every file a unit includes for a
# header, and warns of such a coroutine's frame there (-Wsubobject-linkage).
function(pq_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# A test binary in units: gcc takes each test file for a header, and warns
# of every fixture in an anonymous namespace that a TEST_F derives from
# (-Wsubobject-linkage). Test files are never headers; the warning stays on
# for the product, whose files such warnings compile alone.
function(_pq_unity_test target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PQ_UNITY_TESTS_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# pq_add_test_binary(<name> LABEL <label> [QT_MAIN] LIBS <libs...>) : one
# GoogleTest binary of every *_test.cpp in the calling folder, a CTest test
# per suite (PelloquintarTestSuites.cmake). QT_MAIN runs the tests inside a
# QCoreApplication (tests/support/qt_main.cpp, the pq_test_qt_main library)
# whose XDG folders point into a temporary folder, instead of gtest_main.
function(pq_add_test_binary name)
  cmake_parse_arguments(ARG "QT_MAIN" "LABEL" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  add_executable(${name} ${_sources})
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pq_test_qt_main pq_test_world GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pq_test_world GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(PQ_UNITY_TESTS)
    _pq_unity_test(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY PQ_TEST_TARGETS ${name})
  pq_discover_test_suites(${name} PROPERTIES LABELS ${ARG_LABEL})
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(pq_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# ---------------------------------------------------------------------------
# QML modules, their tests and their screenshots.
#
# A UI folder is one static library and one QML module:
#
#   pq_add_qml_module(ui_review URI Pelloquintar.Review QML_DEPENDS pq_ui_common)
#   target_link_libraries(pq_ui_review PUBLIC pq_session)
#
# An executable (application, test runner, shot tool) that loads QML of such
# modules links them with pq_link_qml_modules(<exe> pq_ui_review): that links
# each module with its plugin and those it depends on, and imports every
# static plugin (Q_IMPORT_QML_PLUGIN). It still has to call
# pq::ui::prepareQmlEngine() (ui/common/qmlsetup.h) on its engine, which adds
# the qrc:/qt/qml import path that Qt 6.4 lacks.

# Every module's qmldir, qmltypes and QML files land under one folder of the
# build: the import path of qmllint.
set(QT_QML_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml)

# pq_add_qml_module(<name> URI <uri> [QML_DEPENDS <module targets...>]
#                   [EXCLUDE <files...>] [RESOURCES <files...>])
#   The static library pq_<name> of the calling folder's .cpp/.h files (but
#   EXCLUDE) and the QML module <uri> of its .qml files, served from
#   qrc:/qt/qml/<uri with / for .>/. C++ types join the module with
#   QML_ELEMENT or QML_SINGLETON. QML_DEPENDS names the modules of this
#   project that its QML imports. Its QML files are linted by the CTest test
#   qmllint_<name> (see pq_add_qmllint_tests).
function(pq_add_qml_module name)
  cmake_parse_arguments(ARG "" "URI" "QML_DEPENDS;EXCLUDE;RESOURCES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Qml Quick)
  set(_target pq_${name})
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  foreach(_skip ${ARG_EXCLUDE})
    list(REMOVE_ITEM _cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_skip})
    list(REMOVE_ITEM _qml ${_skip})
  endforeach()
  qt_add_library(${_target} STATIC)
  set_target_properties(${_target} PROPERTIES AUTOMOC ON)
  target_include_directories(${_target} PUBLIC ${PROJECT_SOURCE_DIR})
  _pq_place_if_layered(${_target})
  target_link_libraries(${_target} PUBLIC Qt6::Qml Qt6::Quick ${ARG_QML_DEPENDS})
  string(REPLACE "." "/" _path ${ARG_URI})
  string(REPLACE "." "_" _plugin_class ${ARG_URI})
  set(_dependencies)
  foreach(_dep ${ARG_QML_DEPENDS})
    get_target_property(_dep_uri ${_dep} PQ_QML_URI)
    list(APPEND _dependencies ${_dep_uri})
  endforeach()
  qt_add_qml_module(${_target}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${QT_QML_OUTPUT_DIRECTORY}/${_path}
    CLASS_NAME ${_plugin_class}Plugin
    DEPENDENCIES ${_dependencies} QtQuick
    SOURCES ${_cpp}
    QML_FILES ${_qml}
    RESOURCES ${ARG_RESOURCES})
  _pq_unity_library(${_target})
  set_target_properties(${_target} PROPERTIES
    PQ_QML_URI ${ARG_URI}
    PQ_QML_PLUGIN_CLASS ${_plugin_class}Plugin
    PQ_QML_DEPENDS "${ARG_QML_DEPENDS}")
  if(_qml)
    list(TRANSFORM _qml PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(GLOBAL APPEND PROPERTY PQ_QMLLINT_MODULES ${name})
    set_property(GLOBAL PROPERTY PQ_QMLLINT_FILES_${name} ${_qml})
    set_property(GLOBAL PROPERTY PQ_QMLLINT_TARGET_${name} ${_target})
  endif()
endfunction()

# pq_link_qml_modules(<executable> <module targets...>)
#   Links the modules, their plugins and the modules they depend on, and
#   imports each static plugin, so that the executable's QML engine finds them
#   (after pq::ui::prepareQmlEngine()).
function(pq_link_qml_modules exe)
  set(_pending ${ARGN})
  set(_all)
  while(_pending)
    list(POP_FRONT _pending _module)
    if(NOT _module IN_LIST _all)
      list(APPEND _all ${_module})
      get_target_property(_deps ${_module} PQ_QML_DEPENDS)
      if(_deps)
        list(APPEND _pending ${_deps})
      endif()
    endif()
  endwhile()
  set(_imports "// Generated: the static QML plugins of this executable.\n#include <QtQml/qqmlextensionplugin.h>\n")
  foreach(_module ${_all})
    get_target_property(_class ${_module} PQ_QML_PLUGIN_CLASS)
    target_link_libraries(${exe} PRIVATE ${_module} ${_module}plugin)
    string(APPEND _imports "Q_IMPORT_QML_PLUGIN(${_class})\n")
  endforeach()
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_qml_plugins.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT "${_imports}")
  target_sources(${exe} PRIVATE ${_file})
endfunction()

# pq_add_qmllint_tests()
#   One CTest test qmllint_<name> per QML module made so far (call it from
#   the tests folder, after every module exists): qmllint over the module's
#   QML files, against the modules built under QT_QML_OUTPUT_DIRECTORY, with
#   qmllint's default levels: any warning fails the test.
function(pq_add_qmllint_tests)
  find_package(Qt6 REQUIRED COMPONENTS Qml)
  get_property(_modules GLOBAL PROPERTY PQ_QMLLINT_MODULES)
  foreach(_name ${_modules})
    get_property(_files GLOBAL PROPERTY PQ_QMLLINT_FILES_${_name})
    add_test(NAME qmllint_${_name}
             COMMAND Qt6::qmllint --bare
                     -I ${QT_QML_OUTPUT_DIRECTORY}
                     -I ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}
                     ${_files})
    set_tests_properties(qmllint_${_name} PROPERTIES LABELS qmllint)
  endforeach()
endfunction()

# pq_add_gui_test_binary(<name> LABEL <label> LIBS <libs...> [QML_MODULES <modules...>])
#   Like pq_add_test_binary with QT_MAIN, but the tests run inside a
#   QGuiApplication (tests/support/gui_main.cpp, the pq_test_gui_main
#   library) on the offscreen platform
#   with the software scene graph, XDG folders in a temporary folder.
#   QML_MODULES are linked with pq_link_qml_modules.
function(pq_add_gui_test_binary name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;QML_MODULES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Test)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  add_executable(${name} ${_sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pq_test_gui_main pq_test_world Qt6::Gui Qt6::Test GTest::gtest
                        GTest::gmock)
  if(ARG_QML_MODULES)
    pq_link_qml_modules(${name} ${ARG_QML_MODULES})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  if(PQ_UNITY_TESTS)
    _pq_unity_test(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY PQ_TEST_TARGETS ${name})
  pq_discover_test_suites(${name} PROPERTIES LABELS ${ARG_LABEL})
endfunction()

# pq_add_qml_test(<name> LABEL <label> QML_MODULES <modules...> [LIBS <libs...>])
#   A Qt Quick Test runner (tests/support/quick_test_main.cpp) for the
#   tst_*.qml files of the calling folder, registered as one CTest test. Each
#   test file gets a fresh engine with in-memory services (light theme,
#   in-memory defaults, scripted dialogs) and the singleton PqTest to change
#   them (tests/support/quicktestsupport.h).
function(pq_add_qml_test name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;QML_MODULES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets QuickTest QuickControls2)
  add_executable(${name}
    ${PROJECT_SOURCE_DIR}/tests/support/quick_test_main.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/quicktestsupport.h
    ${PROJECT_SOURCE_DIR}/tests/support/quicktestsupport.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pq_ui_common pq_ui_fixtures pq_sources_thumbnails pq_test_world
                        Qt6::Widgets Qt6::QuickTest Qt6::QuickControls2)
  pq_link_qml_modules(${name} pq_ui_common ${ARG_QML_MODULES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_QUICK_TEST_NAME="${name}")
  add_test(NAME ${name} COMMAND ${name} -input ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
endfunction()

# pq_add_shots(<name> REGISTER <function> [LIBS <libs...>] [QML_MODULES <modules...>])
#   The screens of a UI library for pelloquintar-shot: a static library
#   pq_<name> of the calling folder's .cpp files, whose function
#   `void <function>(pq::ui::ShotRegistry&)` adds them
#   (tests/ui/common/fixtures/shotregistry.h), and whose .qml files are served
#   from qrc:/shots/<name>/. tools/shot calls every registered function, so
#   a new library's screens need no edit elsewhere:
#
#     pq_add_shots(ui_review_shots REGISTER pq::ui::review::addReviewShots QML_MODULES pq_ui_review)
function(pq_add_shots name)
  cmake_parse_arguments(ARG "" "REGISTER" "LIBS;QML_MODULES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Qml Quick)
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  add_library(pq_${name} STATIC ${_cpp})
  set_target_properties(pq_${name} PROPERTIES AUTOMOC ON)
  target_include_directories(pq_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  _pq_place_if_layered(pq_${name})
  _pq_unity_library(pq_${name})
  target_link_libraries(pq_${name} PUBLIC pq_ui_fixtures ${ARG_QML_MODULES} ${ARG_LIBS})
  if(_qml)
    qt_add_resources(pq_${name} pq_${name}_qml PREFIX /shots/${name} FILES ${_qml})
    list(TRANSFORM _qml PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(GLOBAL APPEND PROPERTY PQ_QMLLINT_MODULES ${name})
    set_property(GLOBAL PROPERTY PQ_QMLLINT_FILES_${name} ${_qml})
  endif()
  set_property(GLOBAL APPEND PROPERTY PQ_SHOT_LIBRARIES pq_${name})
  set_property(GLOBAL APPEND PROPERTY PQ_SHOT_FUNCTIONS ${ARG_REGISTER})
  set_property(GLOBAL APPEND PROPERTY PQ_SHOT_QML_MODULES ${ARG_QML_MODULES})
endfunction()
