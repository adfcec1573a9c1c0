# Small helpers shared by every folder.

include(${CMAKE_CURRENT_LIST_DIR}/PelloquintarLayers.cmake)

# pq_add_library(<name> LAYER <layer> [HEADERS] [SOURCES <file>...])
#
# A static library pq_<name> of the calling folder; includes are rooted at
# the repository. Every library of the system is made here.
#   LAYER    where the folder sits, lowest first: platform, kit, contracts
#            (sources/contracts), storage, stats or decisions, sources or
#            destinations (their implementations), catalog (sources/catalog),
#            session, ui, app or tools. A link to a library of a higher layer,
#            or between sources and destinations, is refused when CMake
#            configures (PelloquintarLayers.cmake holds the order).
#   HEADERS  adds the folder's .h files: moc finds a QObject class that has
#            no source file of its own only there.
#   SOURCES  these files instead of the folder's .cpp files.
# Link with target_link_libraries(pq_<name> PUBLIC ... PRIVATE ...): PUBLIC
# only for what a header of the folder that others include needs itself.
# A library that uses Qt and QCoro gets the shared precompiled headers
# (below).
function(pq_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "HEADERS" "LAYER" "SOURCES")
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_LAYER)
    message(FATAL_ERROR "pq_add_library(${name}): expected LAYER <layer> [HEADERS] [SOURCES <file>...], "
                        "got: ${ARGN}")
  endif()
  if(ARG_SOURCES)
    set(_sources ${ARG_SOURCES})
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
endfunction()

# pq_set_layer(<target> <layer>) : places a target made otherwise (an
# executable, a QML module) in a layer, so that its links and its folder's
# includes are checked like a library's.
function(pq_set_layer target layer)
  _pq_layer_rank(${layer} _rank)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(_known GLOBAL PROPERTY PQ_FOLDER_LAYER_${_folder})
  if(_known AND NOT _known STREQUAL layer)
    message(FATAL_ERROR "${target} (layer ${layer}) sits in ${_folder}, whose layer is ${_known}")
  endif()
  set_property(GLOBAL PROPERTY PQ_FOLDER_LAYER_${_folder} ${layer})
  set_property(GLOBAL APPEND PROPERTY PQ_LAYERED_FOLDERS ${_folder})
  set_property(GLOBAL APPEND PROPERTY PQ_LAYERED_TARGETS ${target})
  set_target_properties(${target} PROPERTIES PQ_LAYER ${layer})
endfunction()

# Runs once every folder is read: refuses a link that breaks the layers and
# writes the folder map of the include check.
function(_pq_check_layers)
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
    string(APPEND _map "${_folder} ${_layer}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layers.txt CONTENT "${_map}")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _pq_check_layers)

# Precompiled headers: the Qt, QCoro and GoogleTest headers most units
# include, parsed once per build instead of once per unit. Three donor targets make
# them, and every library and test binary that uses Qt and QCoro, and every
# test binary that uses no Qt, reuses the one that fits: gcc takes a
# precompiled header only with the flags and defines it was made with, and
# Qt compiles its users with -fPIC. nlohmann/json.hpp stays out: the code
# confines it to the few units that handle JSON, and in the others it would
# cost more than it saves.
option(PQ_PRECOMPILE_HEADERS "Precompile the Qt, QCoro and GoogleTest headers" ON)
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

# pq_add_test_binary(<name> LABEL <label> [QT_MAIN] LIBS <libs...>) : one
# GoogleTest binary of every *_test.cpp in the calling folder. QT_MAIN runs
# the tests inside a QCoreApplication (tests/support/qt_main.cpp, the
# pq_test_qt_main library) whose XDG folders point into a temporary folder,
# instead of gtest_main.
function(pq_add_test_binary name)
  cmake_parse_arguments(ARG "QT_MAIN" "LABEL" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  add_executable(${name} ${_sources})
  if(ARG_QT_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pq_test_qt_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set_property(GLOBAL APPEND PROPERTY PQ_TEST_TARGETS ${name})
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
