# ctest runs twice as many tests at once as it has cores (`make test`: -j twice JOBS). A test that
# computes takes BREVANE_WORKING_SLOTS (2) of those slots, so no more of them run at once than there
# are cores; a test that mostly waits (on timers, peers, its servers) takes BREVANE_WAITING_SLOTS (1)
# and runs beside them. cmake/waiting-tests.txt names the tests that wait.
set(BREVANE_WORKING_SLOTS 2)
set(BREVANE_WAITING_SLOTS 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/waiting-tests.txt)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/waiting-tests.txt BREVANE_WAITING_TESTS REGEX "^[^#]")

# brevane_test_slots(<test>...): the slots of tests added with add_test.
function(brevane_test_slots)
  foreach(test ${ARGN})
    if(test IN_LIST BREVANE_WAITING_TESTS)
      set_tests_properties(${test} PROPERTIES PROCESSORS ${BREVANE_WAITING_SLOTS})
    else()
      set_tests_properties(${test} PROPERTIES PROCESSORS ${BREVANE_WORKING_SLOTS})
    endif()
  endforeach()
endfunction()

# brevane_discover_tests(<target> [TIMEOUT <seconds a case>] [LABELS <labels...>])
#
# Registers the GoogleTest program <target> with CTest once it links: one test per suite, named
# <target>.<Suite>, which runs every case of the suite in one process (a sanitizer program takes
# about a second to start and exit, often more than its cases). GoogleTest names each failing case
# in the output. A suite whose cases cannot share a process is named in the target's property
# BREVANE_PER_CASE_SUITES and keeps a test per case, named <Suite>.<Case>:
#   set_property(TARGET <target> APPEND PROPERTY BREVANE_PER_CASE_SUITES <Suite>)
function(brevane_discover_tests target)
  cmake_parse_arguments(D "" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT D_TIMEOUT)
    set(D_TIMEOUT 600)
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_suites.cmake
    COMMAND ${CMAKE_COMMAND}
      -D PROGRAM=${target}
      -D EXECUTABLE=$<TARGET_FILE:${target}>
      -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
      -D CTEST_FILE=${base}_suites.cmake
      -D DISCOVERY_TIMEOUT=60
      -D CASE_TIMEOUT=${D_TIMEOUT}
      -D "LABELS=${D_LABELS}"
      -D "PER_CASE=$<TARGET_PROPERTY:${target},BREVANE_PER_CASE_SUITES>"
      -D BREVANE_WORKING_SLOTS=${BREVANE_WORKING_SLOTS}
      -P ${PROJECT_SOURCE_DIR}/cmake/BrevaneSuiteTests.cmake
    VERBATIM)
  set(waiting ${BREVANE_WAITING_TESTS})
  list(FILTER waiting INCLUDE REGEX "^${target}\\.")
  file(WRITE ${base}_include.cmake
    "if(EXISTS \"${base}_suites.cmake\")\n"
    "  set(brevane_registered)\n"
    "  include(\"${base}_suites.cmake\")\n"
    "  set(brevane_waiting [==[${waiting}]==])\n"
    "  foreach(name IN LISTS brevane_waiting)\n"
    "    list(FIND brevane_registered \${name} at)\n"
    "    if(at GREATER -1)\n"
    "      set_tests_properties(\${name} PROPERTIES PROCESSORS ${BREVANE_WAITING_SLOTS})\n"
    "    endif()\n"
    "  endforeach()\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# A fresh build folder starts from the run times kept in cmake/test-costs.txt (ctest's own cost
# file, refreshed by scripts/test-costs.sh), so that ctest -j starts the slowest tests first; from
# then on ctest keeps the times of its own runs there.
set(BREVANE_COST_DATA ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
if(NOT EXISTS ${BREVANE_COST_DATA})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/Testing/Temporary)
  file(COPY_FILE ${PROJECT_SOURCE_DIR}/cmake/test-costs.txt ${BREVANE_COST_DATA})
endif()
