# Fuzz targets, one per reader of outside input.
#
# brevane_fuzz_target(<name> SOURCES <files...> [LIBS <libs...>])
#   <files> (usually tests/fuzz/<name>Fuzz.cpp) define LLVMFuzzerTestOneInput. The normal build makes
#   fuzz/<name>, which feeds every file of the module's tests/fuzz/<name>/ (seeds and kept inputs)
#   and of the generated seeds to the entry point; CTest runs it as "fuzz.<name>". With
#   BREVANE_FUZZ (make fuzz) the same sources become a libFuzzer program built with clang.
#
# brevane_fuzz_seeds(<name> SOURCES <files...> [LIBS <libs...>])
#   A program that writes seeds: given a folder it writes <folder>/<target>/<file> for the targets
#   it knows. Its seeds join the replay and make fuzz's starting corpus.
set(BREVANE_FUZZ_OUT ${CMAKE_BINARY_DIR}/fuzz)
set(BREVANE_FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)

function(brevane_fuzz_support)
  if(NOT TARGET brevane_fuzz_support)
    add_library(brevane_fuzz_support STATIC ${PROJECT_SOURCE_DIR}/common/testing/FuzzCheck.cpp)
    target_include_directories(brevane_fuzz_support PUBLIC ${PROJECT_SOURCE_DIR}/common/testing)
    if(NOT BREVANE_FUZZ)
      add_library(brevane_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/common/testing/FuzzReplay.cpp)
    endif()
  endif()
endfunction()

function(brevane_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  brevane_fuzz_support()
  set(exe fuzz_${name})
  add_executable(${exe} ${F_SOURCES})
  set_target_properties(${exe} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${BREVANE_FUZZ_OUT})
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(${exe} PRIVATE ${F_LIBS} brevane_fuzz_support)
  brevane_test_program(${exe})
  set(kept ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${name})
  if(BREVANE_FUZZ)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    # make fuzz reads the folder of kept inputs from here.
    file(WRITE ${BREVANE_FUZZ_OUT}/${name}.kept "${kept}\n")
    add_dependencies(fuzz_all ${exe})
  else()
    target_link_libraries(${exe} PRIVATE brevane_fuzz_replay)
    add_test(NAME fuzz.${name} COMMAND ${exe} ${kept} ${BREVANE_FUZZ_SEEDS}/${name})
    set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED fuzz_seeds TIMEOUT 600)
  endif()
endfunction()

function(brevane_fuzz_seeds name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(exe fuzzseeds_${name})
  add_executable(${exe} ${F_SOURCES})
  set_target_properties(${exe} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-seedgen)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(${exe} PRIVATE ${F_LIBS})
  brevane_test_program(${exe})
  if(BREVANE_FUZZ)
    add_dependencies(fuzz_all ${exe})
  else()
    add_test(NAME fuzz.seeds.${name} COMMAND ${exe} ${BREVANE_FUZZ_SEEDS})
    set_tests_properties(fuzz.seeds.${name} PROPERTIES FIXTURES_SETUP fuzz_seeds)
  endif()
endfunction()

if(BREVANE_FUZZ)
  add_custom_target(fuzz_all)
  file(GLOB stale ${BREVANE_FUZZ_OUT}/*.kept)
  if(stale)
    file(REMOVE ${stale})
  endif()
endif()
