# console_module(<target> DEPS <libs...> [TEST_DEPS <libs...>])
# A console library: brevane_module with Qt and AUTOMOC. Console libraries call each other both
# ways, so they never link each other directly: console_link_programs() links every test program
# (and later the console itself) against all of them as one group the linker rescans, and gives
# the test programs the testkit's main (offscreen Qt, private settings and temporary folders).
set(CONSOLE_FOLDERS core controls tree views wizards/terminal wizards/servers admin users testkit)

function(console_module target)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  brevane_module(${target} DEPS ${M_DEPS} Qt6::Widgets Qt6::PrintSupport TEST_DEPS ${M_TEST_DEPS})
  foreach(folder ${CONSOLE_FOLDERS})
    foreach(dir ${PROJECT_SOURCE_DIR}/console/${folder} ${PROJECT_SOURCE_DIR}/console/${folder}/platform)
      if(EXISTS ${dir})
        target_include_directories(${target} PUBLIC ${dir})
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  set_property(GLOBAL APPEND PROPERTY CONSOLE_LIBRARIES ${target})
  if(TARGET ${target}_tests)
    set_target_properties(${target}_tests PROPERTIES AUTOMOC ON)
    set_property(GLOBAL APPEND PROPERTY CONSOLE_TESTS ${target}_tests)
    set_property(TARGET ${target}_tests PROPERTY CONSOLE_TEST_DEPS ${M_TEST_DEPS})
  endif()
endfunction()

# The group of every console library, for target_link_libraries.
function(console_library_group out)
  get_property(libs GLOBAL PROPERTY CONSOLE_LIBRARIES)
  string(JOIN "," group ${libs})
  set(${out} "$<LINK_GROUP:RESCAN,${group}>" PARENT_SCOPE)
endfunction()

# Called once every console folder is added.
function(console_link_programs)
  console_library_group(group)
  get_property(tests GLOBAL PROPERTY CONSOLE_TESTS)
  foreach(test ${tests})
    get_property(deps TARGET ${test} PROPERTY CONSOLE_TEST_DEPS)
    set_property(TARGET ${test} PROPERTY LINK_LIBRARIES
      "${group}" console_testkit_main ${deps} Qt6::Test GTest::gtest GTest::gmock)
    add_dependencies(${test} brevane make-termcap)
  endforeach()
  # The console folders' fuzz targets link the whole group too: a library's unity batch brings in
  # all its sources at once, and with them their calls into the other console libraries.
  foreach(folder ${CONSOLE_FOLDERS})
    if(EXISTS ${PROJECT_SOURCE_DIR}/console/${folder}/CMakeLists.txt)
      get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/console/${folder} PROPERTY BUILDSYSTEM_TARGETS)
      list(FILTER targets INCLUDE REGEX "^fuzz_")
      foreach(fuzz ${targets})
        get_target_property(libs ${fuzz} LINK_LIBRARIES)
        list(FILTER libs EXCLUDE REGEX "^console_|^\\$<LINK_GROUP:")
        set_property(TARGET ${fuzz} PROPERTY LINK_LIBRARIES "${group}" ${libs})
      endforeach()
    endif()
  endforeach()
endfunction()

# console_e2e_tests(<target>): the end-to-end tests of tests/e2e/ as <target>_e2e, labelled e2e.
function(console_e2e_tests target)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/*.cpp)
  add_executable(${target}_e2e ${tests})
  set_target_properties(${target}_e2e PROPERTIES AUTOMOC ON)
  brevane_test_program(${target}_e2e)
  brevane_unity(${target}_e2e)
  target_include_directories(${target}_e2e PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY CONSOLE_TESTS ${target}_e2e)
  brevane_discover_tests(${target}_e2e LABELS e2e)
endfunction()

# The programs of tests/<folder>/ as <target>_<folder>, run on a private Xvfb display with the
# xcb platform, labelled as given. A program runs all its cases, some with a real server each, so
# its limit is a GoogleTest suite's: one that only a hang reaches on a busy machine.
function(console_display_tests target folder label)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/*.cpp)
  add_executable(${target}_${folder} ${tests})
  set_target_properties(${target}_${folder} PROPERTIES AUTOMOC ON)
  brevane_test_program(${target}_${folder})
  brevane_unity(${target}_${folder})
  target_include_directories(${target}_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY CONSOLE_TESTS ${target}_${folder})
  add_test(NAME ${target}.${folder}
    COMMAND sh ${PROJECT_SOURCE_DIR}/console/testkit/run-under-xvfb.sh $<TARGET_FILE:${target}_${folder}>)
  set_tests_properties(${target}.${folder} PROPERTIES LABELS ${label} TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_STYLE_OVERRIDE=Fusion")
  brevane_test_slots(${target}.${folder})
endfunction()

# console_screenshot_tests(<target>): the pictures of tests/screenshots/ as <target>_screenshots,
# run on a private Xvfb display (label screenshot); the PNGs land in build/console/screenshots/.
function(console_screenshot_tests target)
  console_display_tests(${target} screenshots screenshot)
endfunction()

# console_xcb_tests(<target>): the tests of tests/xcb/ as <target>_xcb, which need an X display
# (other programs' windows inside console windows), label xcb.
function(console_xcb_tests target)
  console_display_tests(${target} xcb xcb)
endfunction()
