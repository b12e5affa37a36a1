# brevane_test_paths(<target> <NAME> <value> [<NAME> <value>...])
#
# Defines the macros NAME="value" (paths into the source or build folder) for the sources of
# <target> that use them. An absolute path on a compiler command line differs from clone to clone
# and makes ccache miss; given to every source of a test program, it would make a fresh clone
# compile the whole program again. So only the sources that name a macro, themselves or through a
# header found in their own folder or the target's include folders, get the definitions. The
# scanned files are configure dependencies: an edit that starts or stops using a macro re-runs
# CMake.
function(brevane_test_paths target)
  set(names)
  set(definitions)
  while(ARGN)
    list(POP_FRONT ARGN name value)
    list(APPEND names ${name})
    list(APPEND definitions "${name}=\"${value}\"")
  endwhile()
  list(JOIN names "|" pattern)

  get_target_property(include_dirs ${target} INCLUDE_DIRECTORIES)
  list(FILTER include_dirs EXCLUDE REGEX "^\\$<")
  # The module's own folder is on the path through its library ("testing/..." headers).
  list(APPEND include_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    _brevane_uses_names(${source} "${pattern}" "${include_dirs}" 4 uses)
    if(uses)
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${definitions})
    endif()
  endforeach()
endfunction()

# Sets <out> when <file>, or a header it includes with "" (to <depth> levels), names a macro of
# <pattern>.
function(_brevane_uses_names file pattern include_dirs depth out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set(word "(^|[^A-Za-z0-9_])(${pattern})([^A-Za-z0-9_]|$)")
  file(STRINGS ${file} lines REGEX "(^[ \t]*#[ \t]*include[ \t]*\")|${word}")
  set(${out} FALSE PARENT_SCOPE)
  set(headers)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND headers ${CMAKE_MATCH_1})
    elseif(line MATCHES "${word}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(depth EQUAL 0)
    return()
  endif()
  math(EXPR depth "${depth} - 1")
  cmake_path(GET file PARENT_PATH own_dir)
  foreach(header ${headers})
    foreach(dir ${own_dir} ${include_dirs})
      if(EXISTS ${dir}/${header})
        _brevane_uses_names(${dir}/${header} "${pattern}" "${include_dirs}" ${depth} uses)
        if(uses)
          set(${out} TRUE PARENT_SCOPE)
          return()
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
