# numora_build_paths(TARGET NAME=PATH...): the paths of the tree and the build that a test
# or benchmark program reads, as `const char* const` variables of numora::buildpaths (NAME
# the variable, PATH a path or generator expression). CMake writes them into one small
# source of the program's own instead of onto every compile line: the program's other
# sources then compile alike in every checkout, so that the compiler cache serves a fresh
# clone in another folder, and only this source is compiled again.
function(numora_build_paths target)
  set(text "// Written by CMake (cmake/buildpaths.cmake).\nnamespace numora::buildpaths {\n")
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} name)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${pair}" ${from} -1 path)
    string(APPEND text "extern const char* const ${name};\nconst char* const ${name} = \"${path}\";\n")
  endforeach()
  string(APPEND text "} // namespace numora::buildpaths\n")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_buildpaths.cpp)
  file(GENERATE OUTPUT ${source} CONTENT "${text}")
  target_sources(${target} PRIVATE ${source})
endfunction()
