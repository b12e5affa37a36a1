# Run as `cmake -P` after a test program links: lists its GoogleTest cases and writes CTEST_FILE,
# which registers one test per suite (`<program>.<Suite>`, running `--gtest_filter=<Suite>.*`) and
# one per case (`<Suite>.<Case>`) for the suites named in PER_CASE.
#
# Inputs (-D): PROGRAM, EXECUTABLE, WORKING_DIR, CTEST_FILE, DISCOVERY_TIMEOUT, CASE_TIMEOUT,
# LABELS and PER_CASE (lists), BREVANE_WORKING_SLOTS (a test's PROCESSORS; the include file gives
# those that mostly wait fewer).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIR}
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# Suite lines end with "." and case lines are indented, both maybe followed by "  # " and the type
# or parameter (dropped first: it may hold brackets or semicolons). Any other line is the program's
# own chatter.
string(REGEX REPLACE " +#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(cases_${suite})
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    list(APPEND cases_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

foreach(name IN LISTS PER_CASE)
  if(NOT name IN_LIST suites)
    message(WARNING "${PROGRAM}: the suite ${name}, kept to a process a case, has no cases")
  endif()
endforeach()

# GoogleTest's summary when every case it ran skipped (and none failed: a failure follows the
# skipped list). ctest reports a test whose output matches as skipped whatever its exit code, so a
# suite is skipped only when its summary ends here.
set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
set(one_skipped "\\[  SKIPPED \\]")
math(EXPR extra_per_case "${CASE_TIMEOUT} / 10")

set(script "")
function(register name filter skip timeout)
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "list(APPEND brevane_registered [==[${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " SKIP_REGULAR_EXPRESSION [==[${skip}]==] TIMEOUT ${timeout} PROCESSORS ${BREVANE_WORKING_SLOTS}")
  if(LABELS)
    string(APPEND script " LABELS [==[${LABELS}]==]")
  endif()
  string(APPEND script ")\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  if(suite IN_LIST PER_CASE)
    foreach(case IN LISTS cases_${suite})
      register(${suite}.${case} ${suite}.${case} "${one_skipped}" ${CASE_TIMEOUT})
    endforeach()
  else()
    # A suite may run as long as one slow case and a tenth of that for each further case.
    list(LENGTH cases_${suite} count)
    math(EXPR timeout "${CASE_TIMEOUT} + (${count} - 1) * ${extra_per_case}")
    register(${PROGRAM}.${suite} "${suite}.*" "${all_skipped}" ${timeout})
  endif()
endforeach()

file(WRITE ${CTEST_FILE} "${script}")
