# Unity builds: a program's or library's .cpp files compiled in batches, BREVANE_UNITY_BATCH to one
# translation unit, so the headers they share (GoogleTest, Qt, the standard library) are parsed
# once per batch instead of once per source.
#
# brevane_unity(<target>)
#   Batches <target>'s sources once its folder's CMakeLists.txt is done. CMake's own UNITY_BUILD
#   includes each source by its absolute path, which differs from clone to clone and makes ccache
#   miss; these batches include them by paths relative to the batch file, the same in every clone.
#
# A source stays out of the batches (compiled alone, as before) when it has
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in its folder's CMakeLists.txt: the one line for a source whose names clash with another's of the
# same target (a second definition of a helper of the same name in an unnamed namespace, a static
# function or a type, or a `using namespace` that makes a name ambiguous). Sources with definitions,
# options or include folders of their own stay out by themselves. Sources that clash with the rest
# of their target but not with each other batch among themselves with
#   set_source_files_properties(<files> PROPERTIES BREVANE_UNITY_GROUP <name>)
# A whole target stays out with
#   set_property(TARGET <target> PROPERTY BREVANE_UNITY OFF)
option(BREVANE_UNITY "Compile sources in batches (unity builds)" ON)
set(BREVANE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

function(brevane_unity target)
  if(BREVANE_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _brevane_unity_write ${target})")
  endif()
endfunction()

function(_brevane_unity_write target)
  get_property(chosen TARGET ${target} PROPERTY BREVANE_UNITY SET)
  get_target_property(unity ${target} BREVANE_UNITY)
  if(chosen AND NOT unity)
    return()
  endif()
  # Source properties belong to the folder, not the target: a source another target of the folder
  # compiles too stays out, or HEADER_FILE_ONLY below would take it from that target.
  get_property(others DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  list(REMOVE_ITEM others ${target})
  set(shared)
  foreach(other IN LISTS others)
    get_target_property(other_sources ${other} SOURCES)
    foreach(source IN LISTS other_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND shared ${source})
    endforeach()
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(groups)
  set(grouped_)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc)$" OR source MATCHES "^\\$<")
      continue()
    endif()
    set(alone FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS
                     INCLUDE_DIRECTORIES HEADER_FILE_ONLY GENERATED)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    get_source_file_property(group ${source} BREVANE_UNITY_GROUP)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT alone AND NOT source IN_LIST shared)
      if(group)
        list(APPEND groups ${group})
        list(APPEND grouped_${group} ${source})
      else()
        list(APPEND grouped_ ${source})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES groups)

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(batch 0)
  set(batch_files)
  set(batchable)
  # The ungrouped sources first, so that a target without groups keeps its batch files.
  foreach(group IN ITEMS "" ${groups})
    list(LENGTH grouped_${group} count)
    if(count LESS 2)
      continue()
    endif()
    list(APPEND batchable ${grouped_${group}})
    set(lines)
    set(in_batch 0)
    foreach(source IN LISTS grouped_${group})
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE relative)
      string(APPEND lines "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL BREVANE_UNITY_BATCH)
        _brevane_unity_batch(${dir}/batch${batch}.cpp "${lines}")
        list(APPEND batch_files ${dir}/batch${batch}.cpp)
        math(EXPR batch "${batch} + 1")
        set(lines)
        set(in_batch 0)
      endif()
    endforeach()
    if(lines)
      _brevane_unity_batch(${dir}/batch${batch}.cpp "${lines}")
      list(APPEND batch_files ${dir}/batch${batch}.cpp)
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  if(NOT batch_files)
    return()
  endif()
  file(GLOB stale ${dir}/batch*.cpp)
  list(REMOVE_ITEM stale ${batch_files})
  if(stale)
    file(REMOVE ${stale})
  endif()
  # The sources stay in the target (their edits rebuild their batch; Qt's moc still finds them),
  # compiled only through their batch.
  set_source_files_properties(${batchable} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch_files})
  # A test fixture in an unnamed namespace is the base of a GoogleTest class outside it; GCC warns
  # about that only when the fixture's file is included, as in a batch, where it means nothing.
  set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Writes the batch only when it changes, so a re-run of CMake recompiles nothing.
function(_brevane_unity_batch file lines)
  set(text "// Generated by cmake/BrevaneUnity.cmake.\n${lines}")
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()
