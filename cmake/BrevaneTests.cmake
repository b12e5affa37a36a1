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
      -P ${PROJECT_SOURCE_DIR}/cmake/BrevaneSuiteTests.cmake
    VERBATIM)
  file(WRITE ${base}_include.cmake
    "if(EXISTS \"${base}_suites.cmake\")\n"
    "  include(\"${base}_suites.cmake\")\n"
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
