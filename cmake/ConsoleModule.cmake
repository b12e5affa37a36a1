# The console's layers, lowest first: console_model (console/model: the SQL client, the connection to
# each server, change events, the widget-free configuration tables; Qt Core only), console_controls
# (console/controls: widgets that know no server, the Qt stand-ins of platform/), console_support
# (console/support: what several features share), the features (console/tree, views,
# wizards/terminal, wizards/servers, admin, users: each on support and below, never on another
# feature) and console_app (console/app: the application, main frame and Main.cpp's wiring of every
# feature). Each library links what it uses directly and sees only its own headers and those of what
# it links: console_layer_module. console_link_programs() links every test program against the
# testkit, which sits on console_app, and gives it the testkit's main (offscreen Qt, private settings
# and temporary folders).
set(CONSOLE_FOLDERS app tree views wizards/terminal wizards/servers admin users testkit)

# Qt's moc for a console library and its tests, whose program console_link_programs() links.
function(console_moc target test_deps)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  if(TARGET ${target}_tests)
    set_target_properties(${target}_tests PROPERTIES AUTOMOC ON)
    set_property(GLOBAL APPEND PROPERTY CONSOLE_TESTS ${target}_tests)
    set_property(TARGET ${target}_tests PROPERTY CONSOLE_TEST_DEPS ${test_deps})
  endif()
endfunction()

# console_layer_module(<target> DEPS <libs...> [TEST_DEPS <libs...>]): a layer that links what it
# uses directly; its own folder and platform/ are its public include folders. Its tests use the
# testkit, which sits on the whole console: console_link_programs() links them.
function(console_layer_module target)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  brevane_module(${target} DEPS ${M_DEPS} TEST_DEPS ${M_TEST_DEPS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/platform)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/platform)
  endif()
  console_moc(${target} "${M_TEST_DEPS}")
endfunction()

# Called once every console folder is added.
function(console_link_programs)
  get_property(tests GLOBAL PROPERTY CONSOLE_TESTS)
  foreach(test ${tests})
    get_property(deps TARGET ${test} PROPERTY CONSOLE_TEST_DEPS)
    set_property(TARGET ${test} PROPERTY LINK_LIBRARIES
      console_testkit console_testkit_main ${deps} Qt6::Test GTest::gtest GTest::gmock)
    add_dependencies(${test} brevane make-termcap)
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
