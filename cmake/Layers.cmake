# Each layer compiles against an "include view": a folder in the build tree that holds links to
# exactly the source folders the layer may include. A game file that includes "engine/..." finds
# nothing and fails to build, which is how the layering rules are enforced.
function(tarvok_include_view target scope view)
  set(dir "${CMAKE_BINARY_DIR}/include_views/${view}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS "${dir}/${folder}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${dir}/${folder}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} "${dir}")
endfunction()

# All .cpp files below the given folders (or the given .cpp files themselves) (relative to the project root).
function(tarvok_glob_sources out)
  set(result)
  foreach(folder IN LISTS ARGN)
    if(folder MATCHES "\\.cpp$")
      list(APPEND result "${PROJECT_SOURCE_DIR}/${folder}")
      continue()
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
