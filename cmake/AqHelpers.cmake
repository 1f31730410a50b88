# Shared build settings for every target of the project.

set(AQ_QT_DEFINES
  QT_NO_CAST_TO_ASCII
  QT_NO_FOREACH
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)

# aq_target_defaults(<target>): warnings and, for Qt targets, the Qt defines.
function(aq_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  get_target_property(_libs ${target} LINK_LIBRARIES)
  if(_libs MATCHES "Qt6::")
    target_compile_definitions(${target} PRIVATE ${AQ_QT_DEFINES})
  endif()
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

# aq_add_gtest(NAME <name> SOURCES ... [LIBS ...] [LABELS db|gui|links ...] [TIMEOUT s] [OWN_MAIN])
# Registers a GoogleTest executable with CTest. A test labelled "db" is
# registered twice, once per database backend (AQ_TEST_DB=sqlite|postgres);
# the PostgreSQL run needs AQ_TEST_PG (a libpq conninfo of a server on which
# the test may create and drop databases), which scripts/test.sh provides.
function(aq_add_gtest)
  cmake_parse_arguments(A "OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  # OWN_MAIN: the test supplies main() (a Qt application object, say).
  if(A_OWN_MAIN)
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  aq_target_defaults(${A_NAME})
  set(_env "QT_QPA_PLATFORM=offscreen" "AQ_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp" "AQ_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if("db" IN_LIST A_LABELS)
    foreach(_db sqlite postgres)
      add_test(NAME ${A_NAME}.${_db} COMMAND ${A_NAME})
      set_tests_properties(${A_NAME}.${_db} PROPERTIES
        LABELS "${A_LABELS};${_db}" TIMEOUT ${A_TIMEOUT}
        ENVIRONMENT "${_env};AQ_TEST_DB=${_db}")
    endforeach()
  else()
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
    set_tests_properties(${A_NAME} PROPERTIES
      LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${_env}")
  endif()
endfunction()
