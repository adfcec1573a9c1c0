# The layers of the system, lowest first. A library may use its own layer and
# the ones below it, never one above; sources and destinations share a rank
# but neither uses the other: the source catalog above them pairs them.
#
#   platform < kit < contracts < storage < stats = decisions
#            < sources = destinations < catalog < session
#            < ui/common < ui/stats = ui/destinations < ui/browser = ui/rails
#            < ui/review = ui/settings < ui/list < app = tools
#
# Each folder under ui/ is a layer of its own, ranked by what it uses: the
# statistics screen and the destination sheet use only the common module;
# the browser and the rails present the destination sheet; the review holds
# the rails; the settings screen reads the browser's and the statistics'
# models; the list reads the browser and hands stacks to the review. Folders
# of one rank use none of each other today; their rank would let them. The
# folders below one share its layer, and so do its fixtures
# (tests/ui/<folder>/fixtures) and its screens for pelloquintar-shot
# (tools/shot/screens/<folder>); the application's screens
# (tools/shot/screens/app) are in the app's layer.
#
# A folder's layer follows from its path (_pq_default_layer) unless its
# CMakeLists names another.
#
# Included by Pelloquintar.cmake for the link check at configure time, and
# run as a script (cmake -P) by the `layers` test for the include check:
#   cmake -DPQ_SOURCE_DIR=<repository> -DPQ_LAYER_MAP=<file> -P PelloquintarLayers.cmake
# The map, written at configure time, has one "<folder> <layer> [<module>...]"
# line per folder that makes a layered target, with the QML modules the
# folder makes.

set_property(GLOBAL PROPERTY PQ_LAYER_RANKS
  platform 0 kit 1 contracts 2 storage 3 stats 4 decisions 4 sources 5 destinations 5 catalog 6 session 7
  ui/common 8 ui/stats 9 ui/destinations 9 ui/browser 10 ui/rails 10 ui/review 11 ui/settings 11 ui/list 12
  app 13 tools 13)

# The rank of `layer` in `out`, or an error naming the layers there are.
function(_pq_layer_rank layer out)
  get_property(_ranks GLOBAL PROPERTY PQ_LAYER_RANKS)
  list(FIND _ranks "${layer}" _index)
  math(EXPR _odd "${_index} % 2")
  if(_index EQUAL -1 OR _odd EQUAL 1)
    set(_names "")
    list(LENGTH _ranks _count)
    math(EXPR _last "${_count} - 2")
    foreach(_i RANGE 0 ${_last} 2)
      list(GET _ranks ${_i} _name)
      string(APPEND _names " ${_name}")
    endforeach()
    set(_hint "")
    if(layer MATCHES "^ui/")
      set(_hint " (a new folder under ui/ needs its rank in cmake/PelloquintarLayers.cmake)")
    endif()
    message(FATAL_ERROR "\"${layer}\" is no layer${_hint}; the layers are:${_names}")
  endif()
  math(EXPR _index "${_index} + 1")
  list(GET _ranks ${_index} _rank)
  set(${out} ${_rank} PARENT_SCOPE)
endfunction()

# The layer of a folder (relative to the repository) by its path, in `out`;
# empty for a folder outside the system (the tests but for the views'
# fixtures, benchmarks, the build's own).
function(_pq_default_layer folder out)
  set(_layer "")
  if(folder MATCHES "^sources/contracts(/|$)")
    set(_layer contracts)
  elseif(folder MATCHES "^sources/catalog(/|$)")
    set(_layer catalog)
  elseif(folder MATCHES "^ui/([^/]+)")
    set(_layer ui/${CMAKE_MATCH_1})
  elseif(folder MATCHES "^tests/(app|ui/[^/]+)/fixtures(/|$)")
    # The fixtures of a folder of the views (or of the application) keep its
    # layer, though they live with the tests.
    set(_layer ${CMAKE_MATCH_1})
  elseif(folder MATCHES "^tools/shot/screens/app(/|$)")
    set(_layer app)
  elseif(folder MATCHES "^tools/shot/screens/([^/]+)")
    # The screenshot screens of a folder of the views keep its layer.
    set(_layer ui/${CMAKE_MATCH_1})
  elseif(folder MATCHES "^(platform|kit|storage|stats|decisions|sources|destinations|session|app|tools)(/|$)")
    set(_layer ${CMAKE_MATCH_1})
  endif()
  set(${out} "${_layer}" PARENT_SCOPE)
endfunction()

# Sets `out` to why a file or library of `layer` may not use one of `used`,
# or to an empty string when it may.
function(_pq_layer_refusal layer used out)
  _pq_layer_rank(${layer} _rank)
  _pq_layer_rank(${used} _used_rank)
  set(_why "")
  if(_used_rank GREATER _rank)
    set(_why "a higher layer")
  elseif((layer STREQUAL "sources" AND used STREQUAL "destinations")
         OR (layer STREQUAL "destinations" AND used STREQUAL "sources"))
    set(_why "the implementations of sources and destinations never use each other")
  endif()
  set(${out} "${_why}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()
cmake_minimum_required(VERSION 3.25)

# The include check: no file includes a header of a higher layer, and the
# implementations of sources and destinations never include each other; no
# QML file imports a module of this project (Pelloquintar.*) made in a folder
# of a higher layer (Qt's own modules are not checked). Every C++ and QML file
# under the folders of the system must belong to a layered folder, so that
# none escapes the check. The views reach the sources and the stores only
# through the contracts and the session: no file under ui/ includes a header
# of storage/, stats/store/, sources/folders/ or sources/photos/ (their fixtures and
# screens build worlds of real sources and may), nor the decision store (the
# views read it through ReviewDecisionReader), the decisions' persistence
# and files or a destination's implementation (the session decides and
# commits; the views know a destination by its contract and its texts). No
# C++ file below app/ and tools/ calls a process-wide instance (X::shared(),
# X::standard()) or, but in the platform, the system clock (Clock::system()).
# Outside the platform no file chains a future with .then(, uses QtConcurrent
# or starts a std::thread or std::jthread: the platform's helpers move work
# between threads; nor does a coroutine keep its object with a hand-written
# `keep` line: a platform::KeptTask keeps it.
if(NOT PQ_SOURCE_DIR OR NOT EXISTS "${PQ_LAYER_MAP}")
  message(FATAL_ERROR "usage: cmake -DPQ_SOURCE_DIR=<repository> -DPQ_LAYER_MAP=<file> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
file(STRINGS "${PQ_LAYER_MAP}" _entries)
foreach(_entry ${_entries})
  string(REPLACE " " ";" _fields "${_entry}")
  list(POP_FRONT _fields _folder _layer)
  set(_layer_of_${_folder} ${_layer})
  foreach(_module ${_fields})
    set(_folder_of_${_module} ${_folder})
  endforeach()
endforeach()

# The deepest layered folder holding `path` (relative to the repository) in
# `out`, else empty.
function(_pq_owner path out)
  get_filename_component(_folder "${path}" DIRECTORY)
  while(_folder AND NOT DEFINED _layer_of_${_folder})
    get_filename_component(_folder "${_folder}" DIRECTORY)
  endwhile()
  set(${out} "${_folder}" PARENT_SCOPE)
endfunction()

# The layer of `file`'s folder in `out`; empty, and the fault counted, when
# its folder has none (`maker` says what would give it one).
macro(_pq_file_layer file maker out)
  _pq_owner("${file}" _owner)
  set(${out} "")
  if(_owner)
    set(${out} ${_layer_of_${_owner}})
  else()
    message("${file}: its folder has no layer (make its ${maker})")
    math(EXPR _faults "${_faults} + 1")
  endif()
endmacro()

# Counts and tells the use, by `file` of layer `layer`, of what the folder
# `used_owner` makes (`what`: "includes x.h"), when the layers refuse it.
macro(_pq_check_use file layer used_owner what)
  if(NOT "${used_owner}" STREQUAL "${_owner}")
    set(_used_layer ${_layer_of_${used_owner}})
    _pq_layer_refusal(${layer} ${_used_layer} _why)
    if(_why)
      message("${file} (layer ${layer}) ${what} (layer ${_used_layer}): ${_why}")
      math(EXPR _faults "${_faults} + 1")
    endif()
  endif()
endmacro()

# Work moves between threads one way, made in the platform: a main-thread
# object hands work off with LatestWork (a task awaits runDetached), a batch
# is forked with ForkedWork; nothing else chains futures, maps with
# QtConcurrent or starts a thread of its own (OwnThread is the platform's).
# A member coroutine that must outlive its caller's hold is a KeptTask, whose
# promise keeps the object: no coroutine keeps it by hand with a `keep` line
# (`const auto keep = shared_from_this();`, `self = weak_from_this().lock()`,
# `= m_keepAlive();`).
# A condition awaits a named task, never a call (g++ 12 mishandles both).
# Counts and tells each line of `file` that does; `where` follows its name.
macro(_pq_check_thread_ways file where)
  file(STRINGS "${PQ_SOURCE_DIR}/${file}" _lines
       REGEX "then[ \t]*\\(|QtConcurrent|std::j?thread|keep[ \t]*=|_from_this|eepAlive|co_await")
  foreach(_line ${_lines})
    string(REGEX REPLACE "//.*$" "" _code "${_line}")
    if(_code MATCHES "^[ \t]*[*]")
      continue()
    endif()
    if(_code MATCHES "[.]then[ \t]*\\(")
      message("${file}${where} chains a future with .then(: hand the work off with "
              "platform::LatestWork, or await it in a task")
      math(EXPR _faults "${_faults} + 1")
    endif()
    if(_code MATCHES "QtConcurrent")
      message("${file}${where} uses QtConcurrent: fork the work with platform::ForkedWork")
      math(EXPR _faults "${_faults} + 1")
    endif()
    if(_code MATCHES "std::(j?thread)([^A-Za-z0-9_]|$)")
      message("${file}${where} uses std::${CMAKE_MATCH_1}: work runs on the platform's pools")
      math(EXPR _faults "${_faults} + 1")
    endif()
    if(_code MATCHES "(^|[^A-Za-z0-9_])keep[ \t]*=[^=].*(shared_from_this|weak_from_this|[kK]eepAlive)[ \t]*\\("
       OR _code MATCHES "[A-Za-z0-9_][ \t]*=[ \t]*(shared_from_this|weak_from_this[ \t]*\\([ \t]*\\)[.]lock|m_keepAlive|keepAlive)[ \t]*\\(")
      message("${file}${where} keeps its object by hand: make the coroutine a platform::KeptTask")
      math(EXPR _faults "${_faults} + 1")
    endif()
    # g++ 12 resumes a coroutine whose condition awaits a temporary task in a
    # frame it has let go of, and evaluates an awaited right operand of && or
    # || whatever the left one gives: a condition awaits a named task.
    if(_code MATCHES "((^|[^A-Za-z0-9_])(if|while)[ \t]*\\(|&&|[|][|]).*co_await[ \t(!]*([A-Za-z_][A-Za-z0-9_:.>-]*)[ \t]*\\(")
      if(NOT CMAKE_MATCH_4 STREQUAL "std::move")
        message("${file}${where} awaits a call in a condition, which g++ 12 mishandles: name the task, then await it")
        math(EXPR _faults "${_faults} + 1")
      endif()
    endif()
  endforeach()
endmacro()

set(_faults 0)
set(_pq_views_refused_deciding
    "^(decisions/(reviewdecisionstore|reviewdecisionpersistence|decisionholdpolicy|decisionproblemreports|parkeddecisionresolver|liveenvelope|dualreviewdecisionsstore|filereviewdecisionsstore|reviewdecisionscodec|reviewdecisionsenvelope|reviewdecisionssalvage|canonicalassetsreader|unseendecisionholds)[.]h|destinations/(folders|photos)/|destinations/(rejectfolderdestination|sourcerejectdestinationstore))")
set(_roots platform kit sources destinations storage stats decisions session ui app tools)
# The fixtures of the views live with the tests, in the views' layers.
file(GLOB _fixture_roots LIST_DIRECTORIES true RELATIVE "${PQ_SOURCE_DIR}"
     "${PQ_SOURCE_DIR}/tests/ui/*/fixtures" "${PQ_SOURCE_DIR}/tests/app/fixtures")
list(APPEND _roots ${_fixture_roots})
foreach(_root ${_roots})
  file(GLOB_RECURSE _files RELATIVE "${PQ_SOURCE_DIR}" "${PQ_SOURCE_DIR}/${_root}/*.cpp" "${PQ_SOURCE_DIR}/${_root}/*.h")
  foreach(_file ${_files})
    _pq_file_layer("${_file}" "library with pq_add_library" _layer)
    if(NOT _layer)
      continue()
    endif()
    file(STRINGS "${PQ_SOURCE_DIR}/${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line ${_includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _header "${_line}")
      _pq_owner("${_header}" _used_owner)
      if(_used_owner)
        _pq_check_use("${_file}" ${_layer} "${_used_owner}" "includes ${_header}")
      endif()
      if(_file MATCHES "^ui/" AND _header MATCHES "^(storage|stats/store|sources/folders|sources/photos)/")
        message("${_file} (layer ${_layer}) includes ${_header}: the views use the sources and the stores "
                "through the contracts and the session")
        math(EXPR _faults "${_faults} + 1")
      endif()
      # Deciding, saving the decisions and committing are the session's (its
      # review service and commit coordinator): the views include neither the
      # decision store, its persistence and files nor a destination's
      # implementation (its commit texts are the views' to show).
      if(_file MATCHES "^ui/" AND _header MATCHES "${_pq_views_refused_deciding}")
        message("${_file} (layer ${_layer}) includes ${_header}: the views decide and commit through the session")
        math(EXPR _faults "${_faults} + 1")
      endif()
    endforeach()

    # Below the programs, what a class needs comes in as an argument: only
    # app/ and tools/ reach for a process-wide instance.
    if(NOT _layer STREQUAL "app" AND NOT _layer STREQUAL "tools")
      file(STRINGS "${PQ_SOURCE_DIR}/${_file}" _lines REGEX "::(shared|standard)[ \t]*\\(\\)")
      foreach(_line ${_lines})
        if(_line MATCHES "^[ \t]*//")
          continue()
        endif()
        string(REGEX MATCH "[A-Za-z0-9_:]*::(shared|standard)[ \t]*\\(\\)" _call "${_line}")
        if(_call)
          message("${_file} (layer ${_layer}) calls ${_call}: only app and tools use a process-wide instance")
          math(EXPR _faults "${_faults} + 1")
        endif()
      endforeach()
    endif()
    # The system clock likewise: the programs hand every part its clock, and
    # only the platform, which makes it, names it below them.
    if(NOT _layer MATCHES "^(app|tools|platform)$")
      file(STRINGS "${PQ_SOURCE_DIR}/${_file}" _lines REGEX "Clock::system[ \t]*\\(\\)")
      foreach(_line ${_lines})
        if(NOT _line MATCHES "^[ \t]*//")
          message("${_file} (layer ${_layer}) calls Clock::system(): only app and tools choose the clock")
          math(EXPR _faults "${_faults} + 1")
        endif()
      endforeach()
    endif()
    # Work moves between threads one way, made in the platform.
    if(NOT _layer STREQUAL "platform")
      _pq_check_thread_ways("${_file}" " (layer ${_layer})")
    endif()
  endforeach()

  # A QML file's imports of this project's modules, checked like includes:
  # the module's layer is that of the folder that makes it.
  file(GLOB_RECURSE _files RELATIVE "${PQ_SOURCE_DIR}" "${PQ_SOURCE_DIR}/${_root}/*.qml")
  foreach(_file ${_files})
    _pq_file_layer("${_file}" "module with pq_add_qml_module" _layer)
    if(NOT _layer)
      continue()
    endif()
    file(STRINGS "${PQ_SOURCE_DIR}/${_file}" _imports REGEX "^[ \t]*import[ \t]+Pelloquintar[.]")
    foreach(_line ${_imports})
      string(REGEX REPLACE "^[ \t]*import[ \t]+([A-Za-z0-9_.]+).*" "\\1" _module "${_line}")
      if(DEFINED _folder_of_${_module})
        _pq_check_use("${_file}" ${_layer} "${_folder_of_${_module}}" "imports ${_module} of ${_folder_of_${_module}}")
      else()
        message("${_file} (layer ${_layer}) imports ${_module}, which no layered folder makes")
        math(EXPR _faults "${_faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
# The tests and the benchmarks, outside the layers but for the views'
# fixtures, move work between threads the same way; the platform's own tests
# may use what the platform uses, and the check's own cases are data.
foreach(_root tests bench)
  file(GLOB_RECURSE _files RELATIVE "${PQ_SOURCE_DIR}" "${PQ_SOURCE_DIR}/${_root}/*.cpp" "${PQ_SOURCE_DIR}/${_root}/*.h")
  foreach(_file ${_files})
    _pq_owner("${_file}" _owner)
    if(NOT _owner AND NOT _file MATCHES "^tests/(platform|data)/")
      _pq_check_thread_ways("${_file}" "")
    endif()
  endforeach()
endforeach()
if(_faults GREATER 0)
  message(FATAL_ERROR "${_faults} include(s), import(s) or call(s) break the layers")
endif()
