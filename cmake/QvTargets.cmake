# Shared target setup: warnings, precompiled headers and one static library per source folder.

set(QV_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# Qt and the standard library are compiled once into a precompiled header and reused by every
# target with the same flags. Engine code links Core, Gui and Sql; only window code adds Widgets,
# and those targets share a second header that also holds QtWidgets.
set(QV_PCH_STD <algorithm> <cmath> <cstdint> <functional> <map> <memory> <optional> <stdexcept>
               <string> <unordered_map> <utility> <vector>)
set(QV_PCH_QT <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
              <QtCore/QHash> <QtCore/QList> <QtCore/QMap> <QtCore/QRegularExpression> <QtCore/QString>
              <QtCore/QStringList> <QtCore/QTextStream> <QtCore/QVariant>)

add_library(qv_pch_core STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(qv_pch_core PUBLIC Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_options(qv_pch_core PRIVATE ${QV_WARNINGS})
target_precompile_headers(qv_pch_core PRIVATE ${QV_PCH_STD} ${QV_PCH_QT})

add_library(qv_pch_widgets STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(qv_pch_widgets PUBLIC Qt6::Core Qt6::Gui Qt6::Sql Qt6::Widgets)
target_compile_options(qv_pch_widgets PRIVATE ${QV_WARNINGS})
target_precompile_headers(qv_pch_widgets PRIVATE ${QV_PCH_STD} ${QV_PCH_QT} <QtWidgets/QWidget>
                          <QtWidgets/QMainWindow> <QtWidgets/QMessageBox>)

# Test code is compiled with less optimisation than the engine it links: the tests spend their
# time waiting on the servers and in the engine's own (fully optimised) code, while optimising
# the test bodies' thousands of expanded assertions was about two thirds of the build's compile
# time. Only optimised configurations are lowered; a precompiled header is only reused by targets
# with the same flags, so tests have their own pair.
set(QV_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)

add_library(qv_pch_test_core STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(qv_pch_test_core PUBLIC Qt6::Core Qt6::Gui Qt6::Sql)
target_compile_options(qv_pch_test_core PRIVATE ${QV_WARNINGS} ${QV_TEST_OPTIMIZE})
target_precompile_headers(qv_pch_test_core PRIVATE ${QV_PCH_STD} ${QV_PCH_QT})

add_library(qv_pch_test_widgets STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(qv_pch_test_widgets PUBLIC Qt6::Core Qt6::Gui Qt6::Sql Qt6::Widgets)
target_compile_options(qv_pch_test_widgets PRIVATE ${QV_WARNINGS} ${QV_TEST_OPTIMIZE})
target_precompile_headers(qv_pch_test_widgets PRIVATE ${QV_PCH_STD} ${QV_PCH_QT} <QtWidgets/QWidget>
                          <QtWidgets/QMainWindow> <QtWidgets/QMessageBox>)

# qv_use_pch(target [WIDGETS] [TEST])
# Window targets also run moc. Engine targets do not: moc's per-target step waits for every
# library the target links, which would serialise the build. TEST marks test code (the test
# executables and their support libraries), compiled as said above.
function(qv_use_pch target)
  cmake_parse_arguments(Q "WIDGETS;TEST" "" "" ${ARGN})
  set(pch qv_pch)
  if(Q_TEST)
    set(pch qv_pch_test)
    target_compile_options(${target} PRIVATE ${QV_TEST_OPTIMIZE})
  endif()
  if(Q_WIDGETS)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Gui Qt6::Sql Qt6::Widgets)
    target_precompile_headers(${target} REUSE_FROM ${pch}_widgets)
  else()
    target_link_libraries(${target} PRIVATE Qt6::Core Qt6::Gui Qt6::Sql)
    target_precompile_headers(${target} REUSE_FROM ${pch}_core)
  endif()
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
endfunction()

# qv_library(name [WIDGETS] DEPS libs...): every .cpp of the calling folder, headers included as
# "File.h" by the folders that link it.
function(qv_library name)
  cmake_parse_arguments(Q "WIDGETS" "LOCK" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Sql ${Q_DEPS})
  if(Q_WIDGETS)
    qv_use_pch(${name} WIDGETS)
  else()
    qv_use_pch(${name})
  endif()
endfunction()

# qv_test(name [WIDGETS] [FIRST] [LOCK name] [LABEL label] [TIMING patterns...] [SERIAL patterns...]
# [SHARED_LOCK name SHARED patterns...] DEPS libs...): one
# GoogleTest executable from every .cpp of the folder; FIRST starts its tests before the others
# (for the suites of long tests, so that they do not make the tail of the run); tests of
# executables that name the same LOCK never run at the same time (and start first too); a LABEL
# lets `ctest -L label` select the executable's tests. TIMING
# names, as GoogleTest filter patterns, the tests that start a thread, a process or a timer and
# assert on an interleaving, a duration or a count of tries: they carry the label "timing", so
# `taskset -c 0 ctest -L timing` shows that each holds on one CPU. SERIAL names, among the TIMING
# patterns, the tests that stop a shared server for a while: they run when no other test does.
# SHARED names tests (none of them timing tests) that work on one fixed place of a shared server
# that the program's own layout gives: they take the lock SHARED_LOCK, as the tests of other
# executables on that place do.
function(qv_test name)
  cmake_parse_arguments(Q "WIDGETS;FIRST" "LOCK;LABEL;SHARED_LOCK" "DEPS;TIMING;SERIAL;SHARED" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  # Four test files to a compile: the shared headers and GoogleTest's templates are then compiled
  # once for the four, which roughly halves the tests' compile time. Files whose helpers share a
  # name with another file's are marked SKIP_UNITY_BUILD_INCLUSION in their folder. A fixture in a
  # file's anonymous namespace is no fault in a combined unit, so GCC's warning on it is off.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  if(Q_WIDGETS)
    target_link_libraries(${name} PRIVATE qv_testsupport qv_testmain_gui ${Q_DEPS})
    qv_use_pch(${name} WIDGETS TEST)
  else()
    target_link_libraries(${name} PRIVATE qv_testsupport qv_testmain ${Q_DEPS})
    qv_use_pch(${name} TEST)
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(Q_LOCK)
    list(APPEND props RESOURCE_LOCK ${Q_LOCK})
  endif()
  set(labels ${Q_LABEL})
  # For the twins under other locales (qv_locale_twin), which leave the timing tests out.
  set_target_properties(${name} PROPERTIES QV_TIMING "${Q_TIMING}" QV_LOCK "${Q_LOCK}" QV_FIRST "${Q_FIRST}")
  # Long tests, and tests that take turns under a lock, start first (ctest runs the costlier
  # first), so that they run beside the others instead of after them; the timing tests keep their
  # place.
  set(first)
  if(Q_LOCK OR Q_FIRST)
    set(first COST 100)
  endif()
  set(others)
  if(Q_SHARED)
    list(JOIN Q_SHARED ":" shared)
    set(others ":${shared}")
    set(sharedprops ${props} ${first} RESOURCE_LOCK ${Q_SHARED_LOCK})
    if(labels)
      list(APPEND sharedprops LABELS ${labels})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${shared}"
                         PROPERTIES ${sharedprops})
  endif()
  if(NOT Q_TIMING)
    if(labels)
      list(APPEND props LABELS ${labels})
    endif()
    if(Q_SHARED)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${shared}"
                           PROPERTIES ${props} ${first})
    else()
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props} ${first})
    endif()
    return()
  endif()
  # The executable is listed twice: once without its timing tests, once with only them (and a
  # third time with its serial ones).
  list(JOIN Q_TIMING ":" timing)
  set(rest ${props} ${first})
  if(labels)
    list(APPEND rest LABELS ${labels})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-${timing}${others}"
                       PROPERTIES ${rest})
  if(Q_SERIAL)
    list(JOIN Q_SERIAL ":" serial)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${timing}-${serial}"
                         PROPERTIES ${props} LABELS ${labels} timing)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${serial}"
                         PROPERTIES ${props} LABELS ${labels} timing RUN_SERIAL TRUE)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${timing}"
                       PROPERTIES ${props} LABELS ${labels} timing)
endfunction()

# The locales tests run under besides the machine's own (QV_TEST_LOCALE, tests/support/TestLocale.h).
# One the machine lacks is made by the build into <build>/locale from the sources of the locales
# package (localedef, no root), and its tests find it there through LOCPATH.
function(qv_test_locale name)
  get_property(done GLOBAL PROPERTY QV_LOCALE_DIR_${name} SET)
  if(done)
    return()
  endif()
  execute_process(COMMAND locale -a OUTPUT_VARIABLE known ERROR_QUIET)
  string(REGEX REPLACE "\\.UTF-8$" ".utf8" short "${name}")
  string(REGEX MATCH "(^|\n)${short}(\n|$)" installed "${known}")
  if(installed OR name STREQUAL "C.UTF-8")
    set_property(GLOBAL PROPERTY QV_LOCALE_DIR_${name} "")
    return()
  endif()
  find_program(QV_LOCALEDEF localedef REQUIRED)
  string(REGEX REPLACE "\\..*$" "" source "${name}")
  set(dir ${CMAKE_BINARY_DIR}/locale)
  # localedef answers 1 for warnings of the locale's sources; the locale is made when its
  # number settings are there.
  add_custom_command(OUTPUT ${dir}/${name}/LC_NUMERIC
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND sh -c "'${QV_LOCALEDEF}' -i ${source} -f UTF-8 '${dir}/${name}' || test -f '${dir}/${name}/LC_NUMERIC'"
                     COMMENT "Making the locale ${name} for the tests under it" VERBATIM)
  string(MAKE_C_IDENTIFIER "qv_locale_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${dir}/${name}/LC_NUMERIC)
  set_property(GLOBAL PROPERTY QV_LOCALE_DIR_${name} ${dir})
endfunction()

# qv_locale_twin(target LOCALE name [FILTER pattern] [LOCK lock] [SHARDS n]): the target's tests
# that match the GoogleTest pattern (all by default) once more, suffixed "@<name>", in a process
# under that locale; the timing tests stay out. The target's own LOCK and FIRST hold for the twins too.
# With SHARDS, the twin is n ctest tests ("<target>@<name>/<i>"), each running its share of the
# matching tests in one process (GoogleTest's sharding): for a suite whose tests each spend more
# on a process's start and fixture than on themselves.
function(qv_locale_twin target)
  cmake_parse_arguments(Q "" "LOCALE;FILTER;LOCK;SHARDS" "" ${ARGN})
  qv_test_locale(${Q_LOCALE})
  get_property(dir GLOBAL PROPERTY QV_LOCALE_DIR_${Q_LOCALE})
  get_target_property(timing ${target} QV_TIMING)
  get_target_property(lock ${target} QV_LOCK)
  get_target_property(first ${target} QV_FIRST)
  set(filter "*")
  if(Q_FILTER)
    set(filter "${Q_FILTER}")
  endif()
  if(timing)
    list(JOIN timing ":" timing)
    # gtest takes one "-": the timing tests join the filter's own negative patterns.
    if(filter MATCHES "-")
      set(filter "${filter}:${timing}")
    else()
      set(filter "${filter}-${timing}")
    endif()
  endif()
  # (the test mains run offscreen on their own; one variable to a property, since the
  # discovered tests' properties take no lists)
  set(props ENVIRONMENT "QV_TEST_LOCALE=${Q_LOCALE}" LABELS locale)
  if(dir)
    list(APPEND props ENVIRONMENT_MODIFICATION "LOCPATH=set:${dir}")
    string(MAKE_C_IDENTIFIER "qv_locale_${Q_LOCALE}" made)
    add_dependencies(${target} ${made})
  endif()
  if(Q_LOCK)
    set(lock ${Q_LOCK})
  endif()
  if(lock)
    list(APPEND props RESOURCE_LOCK ${lock} COST 100)
  elseif(first)
    list(APPEND props COST 100)
  endif()
  if(Q_SHARDS)
    math(EXPR last "${Q_SHARDS} - 1")
    foreach(i RANGE ${last})
      set(name "${target}@${Q_LOCALE}/${i}")
      add_test(NAME ${name} COMMAND ${target} "--gtest_filter=${filter}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name} PROPERTIES ${props})
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${Q_SHARDS}" "GTEST_SHARD_INDEX=${i}")
    endforeach()
    return()
  endif()
  gtest_discover_tests(${target} TEST_FILTER "${filter}" TEST_SUFFIX "@${Q_LOCALE}" DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
