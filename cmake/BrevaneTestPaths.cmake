# brevane_test_paths(<target> [PUBLIC] <NAME> <value> [<NAME> <value>...])
#
# Defines for the sources of <target> the macros NAME as BuildPath("<path>") (common/testing/
# BuildPath.h), a std::string. A path inside the build or source folder is given relative to the
# build folder: an absolute one would differ from clone to clone on every compiler command line and
# make ccache miss, so each fresh clone would compile the test programs again. Paths elsewhere stay
# absolute. <value> may be a $<TARGET_FILE:...> of a target of this build. PUBLIC gives the
# definitions to what links <target> too.
function(brevane_test_paths target)
  set(scope PRIVATE)
  if(ARGV1 STREQUAL "PUBLIC")
    set(scope PUBLIC)
    list(POP_FRONT ARGN)
  endif()
  set(definitions)
  while(ARGN)
    list(POP_FRONT ARGN name value)
    if(value MATCHES "^\\$<TARGET_FILE:")
      set(path "$<PATH:RELATIVE_PATH,${value},${PROJECT_BINARY_DIR}>")
    else()
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${value}" NORMALIZE in_source)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${value}" NORMALIZE in_build)
      if(in_source OR in_build)
        file(RELATIVE_PATH path ${PROJECT_BINARY_DIR} ${value})
      else()
        set(path ${value})
      endif()
    endif()
    list(APPEND definitions "${name}=BuildPath(\"${path}\")")
  endwhile()
  target_compile_definitions(${target} ${scope} ${definitions})
endfunction()
