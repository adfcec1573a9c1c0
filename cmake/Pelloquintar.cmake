# Small helpers shared by every folder.

# pq_add_library(<name> [SOURCES_GLOB]) : a static library pq_<name> made of
# the folder's .cpp files; includes are rooted at the repository.
function(pq_add_library name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(pq_${name} STATIC ${_sources})
  target_include_directories(pq_${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# pq_add_test_binary(<name> LABEL <label> [QT_MAIN] LIBS <libs...>) : one
# GoogleTest binary of every *_test.cpp in the calling folder. QT_MAIN runs
# the tests inside a QCoreApplication (tests/support/qt_main.cpp) whose
# XDG folders point into a temporary folder, instead of gtest_main.
function(pq_add_test_binary name)
  cmake_parse_arguments(ARG "QT_MAIN" "LABEL" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(ARG_QT_MAIN)
    find_package(Qt6 REQUIRED COMPONENTS Core)
    add_executable(${name} ${_sources} ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Core GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${_sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${ARG_LABEL})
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
#   QGuiApplication (tests/support/gui_main.cpp) on the offscreen platform
#   with the software scene graph, XDG folders in a temporary folder.
#   QML_MODULES are linked with pq_link_qml_modules.
function(pq_add_gui_test_binary name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;QML_MODULES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Test)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  add_executable(${name} ${_sources} ${PROJECT_SOURCE_DIR}/tests/support/gui_main.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Gui Qt6::Test GTest::gtest GTest::gmock)
  if(ARG_QML_MODULES)
    pq_link_qml_modules(${name} ${ARG_QML_MODULES})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${ARG_LABEL})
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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pq_ui_common pq_ui_fixtures pq_sources_thumbnails Qt6::Widgets Qt6::QuickTest Qt6::QuickControls2)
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
#   (ui/common/fixtures/shotregistry.h), and whose .qml files are served
#   from qrc:/shots/<name>/. tools/shot calls every registered function, so
#   a new library's screens need no edit elsewhere:
#
#     pq_add_shots(ui_review_shots REGISTER addReviewShots QML_MODULES pq_ui_review)
function(pq_add_shots name)
  cmake_parse_arguments(ARG "" "REGISTER" "LIBS;QML_MODULES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Qml Quick)
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  add_library(pq_${name} STATIC ${_cpp})
  set_target_properties(pq_${name} PROPERTIES AUTOMOC ON)
  target_include_directories(pq_${name} PUBLIC ${PROJECT_SOURCE_DIR})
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
