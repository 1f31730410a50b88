# Shared build settings for every target of the project.

set(AQ_QT_DEFINES
  QT_NO_CAST_TO_ASCII
  QT_NO_FOREACH
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)

set(AQ_WARNINGS -Wall -Wextra -Wshadow)

# ---------------------------------------------------------------- linker
#
# Linking the many test programs against the libraries (with debug
# information) takes GNU ld several seconds each; lld takes a fraction of
# that (gold about half). The fastest one present is used (scripts/
# packages.txt installs lld); -DAQ_FAST_LINKER=OFF keeps the compiler's own.

option(AQ_FAST_LINKER "Link with lld (or gold) when the compiler can use it" ON)
if(AQ_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" AQ_HAVE_LLD)
  if(AQ_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    check_linker_flag(CXX "-fuse-ld=gold" AQ_HAVE_GOLD)
    if(AQ_HAVE_GOLD)
      add_link_options(-fuse-ld=gold)
    endif()
  endif()
endif()

# ---------------------------------------------------------------- unity builds
#
# Every target made through these helpers compiles its sources in batches
# (CMake's unity builds): one compiler run per AQ_UNITY_BATCH sources, so
# the project's own headers, the templates they instantiate and the inline
# code they hold are compiled once per batch, not once per file. Names
# local to a file (anonymous namespaces, static functions) share a batch
# with the other files of the target: keep them distinct within a target
# (or put a file's local part in a namespace named after the file, inside
# the anonymous one, as the server library does), or leave one file out
# with the source property SKIP_UNITY_BUILD_INCLUSION.
# -DAQ_UNITY=OFF compiles every file alone (the compiler cache works either
# way; after a change the whole batch of the file is compiled again).

option(AQ_UNITY "Compile the sources of each target in batches (unity builds)" ON)
set(AQ_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")

# ---------------------------------------------------------------- precompiled headers
#
# Most of the time of a translation unit that uses Qt goes to parsing Qt's
# headers (and GoogleTest's, in a test). Each target reuses one of a few
# shared precompiled headers instead of parsing them again, chosen by what
# the target links (through every library it links): Qt without widgets,
# Qt widgets, and for test programs the same with GoogleTest (or GoogleTest
# alone). A precompiled header is only used with the flags it was made
# with, so libraries and programs (position-independent code of either
# kind) and test programs (compiled without optimisation, see
# AQ_TEST_OPTIMIZE) have their own, and targets with fewer than
# AQ_PCH_MIN_SOURCES sources compile without one (making it would cost more
# than it saves). -DAQ_PCH=OFF turns them off.

option(AQ_PCH "Precompiled headers for the targets that use Qt or GoogleTest" ON)
set(AQ_PCH_MIN_SOURCES 2 CACHE STRING "Fewest C++ sources for which a target reuses a precompiled header")
# Test programs check behaviour, not speed: optimising them costs most of
# their compile time and buys nothing (the code under test keeps the build
# type's optimisation).
set(AQ_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation of the test programs' own sources")

set(AQ_PCH_STD <functional> <memory> <optional> <vector> <map> <utility> <algorithm> <stdexcept>)
set(AQ_PCH_CORE
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
  <QtCore/QMap> <QtCore/QSet> <QtCore/QDateTime> <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QTimer> <QtCore/QPointer> <QtCore/QRegularExpression> <QtCore/QCoreApplication>
  <QtCore/QSharedPointer> <QtCore/QTextStream> <QtCore/QTemporaryDir>)
set(AQ_PCH_WIDGETS
  <QtGui/QAction> <QtGui/QImage> <QtGui/QPainter> <QtWidgets/QApplication> <QtWidgets/QWidget>
  <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QComboBox>
  <QtWidgets/QSpinBox> <QtWidgets/QCheckBox> <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout>
  <QtWidgets/QFormLayout> <QtWidgets/QMessageBox> <QtWidgets/QMainWindow> <QtWidgets/QMenu>)
set(AQ_PCH_GTEST <gtest/gtest.h>)

# _aq_link_closure(<target> <out-qt> <out-widgets> <out-gtest>): whether the
# target reaches Qt, Qt widgets and GoogleTest through the libraries it links.
function(_aq_link_closure target out_qt out_widgets out_gtest)
  set(_qt OFF)
  set(_widgets OFF)
  set(_gtest OFF)
  get_target_property(_queue ${target} LINK_LIBRARIES)
  if(NOT _queue)
    set(_queue "")
  endif()
  set(_seen "")
  while(_queue)
    list(POP_FRONT _queue _lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
    if(_lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen "${_lib}")
    if(_lib STREQUAL "Qt6::Widgets")
      set(_widgets ON)
      set(_qt ON)
    elseif(_lib MATCHES "^Qt6::")
      set(_qt ON)
    elseif(_lib MATCHES "^GTest::")
      set(_gtest ON)
    elseif(TARGET "${_lib}")
      get_target_property(_imported "${_lib}" IMPORTED)
      if(NOT _imported)
        get_target_property(_more "${_lib}" INTERFACE_LINK_LIBRARIES)
        if(_more)
          list(APPEND _queue ${_more})
        endif()
      endif()
    endif()
  endwhile()
  set(${out_qt} ${_qt} PARENT_SCOPE)
  set(${out_widgets} ${_widgets} PARENT_SCOPE)
  set(${out_gtest} ${_gtest} PARENT_SCOPE)
endfunction()

# _aq_pch_provider(<out> <tier> <kind>): the target that makes the shared
# precompiled header of a tier (core, widgets, test, test-core,
# test-widgets) for a kind of target (lib or exe), made on first use.
function(_aq_pch_provider out tier kind)
  set(_name aq_pch_${tier}_${kind})
  string(REPLACE "-" "_" _name "${_name}")
  if(NOT TARGET ${_name})
    set(_dir ${CMAKE_BINARY_DIR}/aq_pch)
    set(_src ${_dir}/${_name}.cpp)
    if(NOT EXISTS ${_src})
      file(MAKE_DIRECTORY ${_dir})
      if(kind STREQUAL "exe")
        file(WRITE ${_src} "// Makes the shared precompiled header; never run.\nint main() { return 0; }\n")
      else()
        file(WRITE ${_src} "// Makes the shared precompiled header.\n")
      endif()
    endif()
    if(kind STREQUAL "exe")
      add_executable(${_name} EXCLUDE_FROM_ALL ${_src})
    else()
      add_library(${_name} OBJECT EXCLUDE_FROM_ALL ${_src})
    endif()
    set(_headers ${AQ_PCH_STD})
    if(tier MATCHES "core|widgets")
      target_link_libraries(${_name} PRIVATE Qt6::Core)
      target_compile_definitions(${_name} PRIVATE ${AQ_QT_DEFINES})
      list(APPEND _headers ${AQ_PCH_CORE})
    endif()
    if(tier MATCHES "widgets")
      target_link_libraries(${_name} PRIVATE Qt6::Widgets)
      list(APPEND _headers ${AQ_PCH_WIDGETS})
    endif()
    target_compile_options(${_name} PRIVATE ${AQ_WARNINGS})
    if(tier MATCHES "test")
      target_link_libraries(${_name} PRIVATE GTest::gtest)
      target_compile_options(${_name} PRIVATE ${AQ_TEST_OPTIMIZE})
      list(APPEND _headers ${AQ_PCH_GTEST})
    endif()
    target_precompile_headers(${_name} PRIVATE ${_headers})
  endif()
  set(${out} ${_name} PARENT_SCOPE)
endfunction()

# _aq_use_pch(<target> <qt> <widgets> <gtest>)
function(_aq_use_pch target qt widgets gtest)
  if(NOT AQ_PCH)
    return()
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    set(_kind exe)
  elseif(_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    set(_kind lib)
  else()
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  set(_cxx 0)
  foreach(_s IN LISTS _sources)
    if(_s MATCHES "\\.(c|C)$")
      return() # C sources cannot take a C++ header
    elseif(_s MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR _cxx "${_cxx} + 1")
    endif()
  endforeach()
  if(_cxx LESS AQ_PCH_MIN_SOURCES)
    return()
  endif()
  if(widgets)
    set(_tier widgets)
  elseif(qt)
    set(_tier core)
  else()
    set(_tier "")
  endif()
  if(gtest)
    if(_tier)
      set(_tier test-${_tier})
    else()
      set(_tier test)
    endif()
  endif()
  if(NOT _tier)
    return()
  endif()
  _aq_pch_provider(_provider ${_tier} ${_kind})
  target_precompile_headers(${target} REUSE_FROM ${_provider})
endfunction()

# aq_target_defaults(<target> [TEST]): warnings; for targets that reach Qt
# through what they link, the Qt defines; a shared precompiled header. TEST
# (test programs, given by aq_add_gtest): compiled with AQ_TEST_OPTIMIZE.
# Call it after the target's libraries are linked.
function(aq_target_defaults target)
  cmake_parse_arguments(A "TEST" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${AQ_WARNINGS})
  if(AQ_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${AQ_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A batch includes the files of its target: GCC would take a test
      # fixture in an anonymous namespace of an included file for one in a
      # header. (Read when the build is generated: a target may turn its
      # batches off after this call.)
      target_compile_options(${target} PRIVATE
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
    endif()
  endif()
  _aq_link_closure(${target} _qt _widgets _gtest)
  if(_qt)
    target_compile_definitions(${target} PRIVATE ${AQ_QT_DEFINES})
  endif()
  if(A_TEST)
    target_compile_options(${target} PRIVATE ${AQ_TEST_OPTIMIZE})
  else()
    set(_gtest OFF) # GoogleTest's headers go with the test programs' flags
  endif()
  _aq_use_pch(${target} ${_qt} ${_widgets} ${_gtest})
endfunction()

# aq_add_library(NAME <name> [STATIC|SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per module folder; its folder is the public include root of
# the project tree (includes are written from the repository root).
function(aq_add_library)
  cmake_parse_arguments(A "STATIC;SHARED" "NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(_kind STATIC)
  if(A_SHARED)
    set(_kind SHARED)
  endif()
  add_library(${A_NAME} ${_kind} ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  aq_target_defaults(${A_NAME})
endfunction()

# aq_add_gtest(NAME <name> SOURCES ... [LIBS ...] [LABELS db|gui|links ...] [TIMEOUT s] [OWN_MAIN]
#              [PROGRAM <program>])
# Registers a GoogleTest executable with CTest. A test labelled "db" is
# registered twice, once per database backend (AQ_TEST_DB=sqlite|postgres);
# the PostgreSQL run needs AQ_TEST_PG (a libpq conninfo of a server on which
# the test may create and drop databases), which scripts/test.sh provides.
#
# PROGRAM: the sources join one test program shared by several calls, so
# the program is linked once and one CTest entry runs all of it. The first
# call makes the program; later calls, from the same folder or one below it,
# add their sources, libraries, labels and the longest timeout. Every call
# for one program must agree on OWN_MAIN, and test suite names must be
# unique within a program. NAME then only names the part.
function(aq_add_gtest)
  cmake_parse_arguments(A "OWN_MAIN" "NAME;TIMEOUT;PROGRAM" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(_target ${A_NAME})
  if(A_PROGRAM)
    set(_target ${A_PROGRAM})
  endif()
  if(TARGET ${_target})
    # A further part of a shared program.
    target_sources(${_target} PRIVATE ${A_SOURCES})
    target_link_libraries(${_target} PRIVATE ${A_LIBS})
    get_property(_labels GLOBAL PROPERTY AQ_GTEST_LABELS_${_target})
    get_property(_timeout GLOBAL PROPERTY AQ_GTEST_TIMEOUT_${_target})
    list(APPEND _labels ${A_LABELS})
    list(REMOVE_DUPLICATES _labels)
    if(A_TIMEOUT GREATER _timeout)
      set(_timeout ${A_TIMEOUT})
    endif()
    set_property(GLOBAL PROPERTY AQ_GTEST_LABELS_${_target} "${_labels}")
    set_property(GLOBAL PROPERTY AQ_GTEST_TIMEOUT_${_target} ${_timeout})
    return()
  endif()
  add_executable(${_target} ${A_SOURCES})
  # OWN_MAIN: the test supplies main() (a Qt application object, say).
  if(A_OWN_MAIN)
    target_link_libraries(${_target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${_target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY AQ_GTEST_LABELS_${_target} "${A_LABELS}")
  set_property(GLOBAL PROPERTY AQ_GTEST_TIMEOUT_${_target} ${A_TIMEOUT})
  # Settings and the CTest entries once every part of the folder is in.
  # (A deferred call reads its arguments when it runs: the name is put in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _aq_finish_gtest [[${_target}]])")
endfunction()

# _aq_finish_gtest(<target>): the defaults and the CTest entries of a test
# program, with the labels and timeout of all its parts.
function(_aq_finish_gtest target)
  aq_target_defaults(${target} TEST)
  get_property(_labels GLOBAL PROPERTY AQ_GTEST_LABELS_${target})
  get_property(_timeout GLOBAL PROPERTY AQ_GTEST_TIMEOUT_${target})
  set(_env "QT_QPA_PLATFORM=offscreen" "AQ_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp" "AQ_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # COST: without the times of an earlier run, ctest starts the tests given
  # the longest timeouts (the longest ones) first, PostgreSQL before SQLite,
  # so no long test is left running alone at the end.
  if("db" IN_LIST _labels)
    foreach(_db sqlite postgres)
      if(_db STREQUAL "postgres")
        math(EXPR _cost "${_timeout} * 2")
      else()
        set(_cost ${_timeout})
      endif()
      add_test(NAME ${target}.${_db} COMMAND ${target})
      set_tests_properties(${target}.${_db} PROPERTIES
        LABELS "${_labels};${_db}" TIMEOUT ${_timeout} COST ${_cost}
        ENVIRONMENT "${_env};AQ_TEST_DB=${_db}")
    endforeach()
  else()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      LABELS "${_labels}" TIMEOUT ${_timeout} COST ${_timeout} ENVIRONMENT "${_env}")
  endif()
endfunction()
