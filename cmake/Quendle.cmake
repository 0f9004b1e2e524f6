# Helpers shared by the CMake files of the tree.

# quendle_glob_sources(VAR dir...) collects the .cpp and .h files of the given folders
# (not recursive), so adding a file needs no CMake edit.
function(quendle_glob_sources var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# quendle_add_test_dir(dir LIBS...) makes one GoogleTest executable per test_*.cpp file
# of dir, each registered with CTest under "<dir>.<name>".
function(quendle_add_test_dir dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp)
  string(REPLACE "/" "_" prefix ${dir})
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE QuendleTestSupport ${ARGN})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${dir}.${name} COMMAND ${target})
    set_tests_properties(${dir}.${name} PROPERTIES
      ENVIRONMENT "QUENDLE_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUENDLE_BUILD_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 600)
  endforeach()
endfunction()
