# Checks that every QML module the program's and the tests' QML files import,
# directly or through the modules they import, is one of the project's own or
# comes from a Debian package that scripts/setup installs. A module that was
# installed by hand on a developer's machine passes every other test there
# and is missing on a user's.
#
#   cmake -DPQ_SOURCE_DIR=<repository> -DPQ_QML_SCANNER=<qmlimportscanner>
#         -DPQ_QT_QML_DIR=<Qt's QML folder> -P PelloquintarQmlImports.cmake

cmake_minimum_required(VERSION 3.25)

foreach(_var PQ_SOURCE_DIR PQ_QML_SCANNER PQ_QT_QML_DIR)
  if(NOT ${_var})
    message(FATAL_ERROR "PelloquintarQmlImports.cmake needs -D${_var}=…")
  endif()
endforeach()

# Modules that are loaded at run time without an import in our files:
# QtQuick.Dialogs makes its non-native dialogs from the first two, and the
# Fusion style is the one the program sets.
set(_implied QtQuick.Dialogs.quickimpl Qt.labs.folderlistmodel QtQuick.Controls.Fusion)
# Styles of other platforms that QtQuick.Controls names as optional.
set(_optional QtQuick.Controls.Windows QtQuick.Controls.macOS QtQuick.Controls.iOS)

set(_implied_dir ${CMAKE_CURRENT_BINARY_DIR}/pq_qml_implied_imports)
file(MAKE_DIRECTORY ${_implied_dir})
set(_implied_qml "")
foreach(_module ${_implied})
  string(APPEND _implied_qml "import ${_module}\n")
endforeach()
file(WRITE ${_implied_dir}/Implied.qml "${_implied_qml}QtObject {}\n")

set(_roots)
foreach(_folder app ui tests tools)
  list(APPEND _roots -rootPath ${PQ_SOURCE_DIR}/${_folder})
endforeach()
execute_process(
  COMMAND ${PQ_QML_SCANNER} ${_roots} -rootPath ${_implied_dir} -importPath ${PQ_QT_QML_DIR}
  OUTPUT_VARIABLE _json
  RESULT_VARIABLE _status
  ERROR_VARIABLE _errors)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "qmlimportscanner failed (${_status}): ${_errors}")
endif()

# The packages scripts/setup names.
file(READ ${PQ_SOURCE_DIR}/scripts/setup _setup)
string(REGEX MATCHALL "[a-z0-9][a-z0-9.+-]+" _words "${_setup}")

# Debian's name for the package of a QML module: QtQuick.Controls is
# qml6-module-qtquick-controls, Qt.labs.folderlistmodel
# qml6-module-qt-labs-folderlistmodel.
function(_pq_package_of uri out)
  string(TOLOWER "${uri}" _name)
  string(REPLACE "." "-" _name "${_name}")
  set(${out} "qml6-module-${_name}" PARENT_SCOPE)
endfunction()

set(_problems "")
set(_checked "")
string(JSON _count LENGTH "${_json}")
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  string(JSON _type ERROR_VARIABLE _e GET "${_json}" ${_i} type)
  string(JSON _name ERROR_VARIABLE _e GET "${_json}" ${_i} name)
  if(NOT _type STREQUAL "module" OR _name MATCHES "^Pelloquintar" OR _name IN_LIST _optional OR _name IN_LIST _checked)
    continue()
  endif()
  list(APPEND _checked ${_name})
  string(JSON _path ERROR_VARIABLE _no_path GET "${_json}" ${_i} path)
  if(_no_path OR NOT EXISTS "${_path}/qmldir")
    _pq_package_of(${_name} _package)
    string(APPEND _problems "  ${_name}: not installed (Debian's ${_package}?); add its package to scripts/setup\n")
    continue()
  endif()
  execute_process(COMMAND dpkg-query -S "${_path}/qmldir"
                  OUTPUT_VARIABLE _owner RESULT_VARIABLE _found ERROR_QUIET)
  if(NOT _found EQUAL 0)
    string(APPEND _problems "  ${_name}: ${_path} belongs to no Debian package\n")
    continue()
  endif()
  string(REGEX REPLACE ":.*" "" _owner "${_owner}")
  string(REGEX REPLACE ":[a-z0-9]+$" "" _owner "${_owner}")
  if(NOT _owner IN_LIST _words)
    string(APPEND _problems "  ${_name}: comes from ${_owner}, which scripts/setup does not install\n")
  endif()
endforeach()

if(_problems)
  message(FATAL_ERROR "QML modules a fresh machine would lack:\n${_problems}")
endif()
list(LENGTH _checked _n)
message(STATUS "${_n} QML modules, each from a package scripts/setup installs")
