# brevane_test_program(<target>): the compile and link options of a program made of test code.
function(brevane_test_program target)
  target_compile_options(${target} PRIVATE ${BREVANE_TEST_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${BREVANE_TEST_LINK_OPTIONS})
endfunction()

# brevane_module(<target> DEPS <libs...>)
# Builds the static library <target> from every .cpp of the calling folder (and its platform/
# subfolder), and a test program <target>_tests from tests/*.cpp, registered with CTest. Both are
# unity builds (cmake/BrevaneUnity.cmake) when BREVANE_UNITY is on.
function(brevane_module target)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.cpp)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPS} Threads::Threads)
  brevane_unity(${target})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${target}_tests ${tests})
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    brevane_test_program(${target}_tests)
    brevane_unity(${target}_tests)
    brevane_discover_tests(${target}_tests)
  endif()
endfunction()
