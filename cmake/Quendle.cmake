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

# quendle_layer(target dir) makes the target the floor of the tree that dir holds: its public
# include folder is a folder of the build tree holding that floor's headers alone, at their
# paths from the source root ("app/document/BmDoc.h"), so a header is found only where its
# floor is linked and an include that runs back up to a higher floor does not compile.
# The links are made anew at each configure (adding a header reconfigures, as the sources'
# globs do).
function(quendle_layer target dir)
  string(REPLACE "/" "_" name ${dir})
  set(inc ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${inc})
  file(MAKE_DIRECTORY ${inc}/${dir})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${inc}/${dir}/${file} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${inc})
endfunction()

# quendle_add_test_dir(dir LIBS...) makes one GoogleTest executable per test_*.cpp file
# of dir, each registered with CTest under "<dir>.<name>"; a program whose every test skipped
# (a keyring or bus that is not there) is reported as skipped, not passed. QUENDLE_TEST_SUPPORT names the
# support library (with its main()) the executables link.
function(quendle_add_test_dir dir)
  if(NOT QUENDLE_TEST_SUPPORT)
    set(QUENDLE_TEST_SUPPORT QuendleTestSupport)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp)
  string(REPLACE "/" "_" prefix ${dir})
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${QUENDLE_TEST_SUPPORT} ${ARGN})
    quendle_bundle_info(${target} NAME QuendleTests)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${dir}.${name} COMMAND ${target})
    set_tests_properties(${dir}.${name} PROPERTIES
      ENVIRONMENT "QUENDLE_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUENDLE_BUILD_DIR=${CMAKE_BINARY_DIR}"
      SKIP_REGULAR_EXPRESSION "All tests of this program were skipped\\."
      TIMEOUT 600)
  endforeach()
endfunction()

# quendle_bundle_info(target [NAME name] IDENTIFIER id [EXECUTABLE exe] [HELP_BOOK book]
#                     [VERSION v] [SHORT_VERSION v])
# gives a binary its bundle information ("CFBundleExecutable", "CFBundleIdentifier",
# "CFBundleName", "CFBundleVersion", "CFBundleShortVersionString", "CFBundleHelpBookName").
# A generated source compiled into the target registers the dictionary when the binary is
# loaded: an executable's becomes the main bundle, a library's (the plug-in) is found by
# name. The same dictionary is written to share/quendle/<name>/Info.plist so that another
# process can read it without loading the binary. The versions default to the project's;
# the deliverables' identifiers are known by name, so quendle_bundle_info(Vigilor) will do.
set(QUENDLE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUENDLE_BUNDLE_ID_Quendle org.quendle.Quendle)
set(QUENDLE_BUNDLE_ID_Vigilor org.quendle.Vigilor)
set(QUENDLE_BUNDLE_ID_Korvel Korvel)
set(QUENDLE_BUNDLE_ID_QuendleTests org.quendle.QuendleTests)
function(quendle_bundle_info target)
  cmake_parse_arguments(PARSE_ARGV 1 B "" "NAME;IDENTIFIER;EXECUTABLE;HELP_BOOK;VERSION;SHORT_VERSION" "")
  if(NOT B_NAME)
    set(B_NAME ${target})
  endif()
  if(NOT B_IDENTIFIER AND DEFINED QUENDLE_BUNDLE_ID_${B_NAME})
    set(B_IDENTIFIER ${QUENDLE_BUNDLE_ID_${B_NAME}})
  endif()
  if(NOT B_IDENTIFIER)
    message(FATAL_ERROR "quendle_bundle_info(${target}): IDENTIFIER is required")
  endif()
  if(NOT B_EXECUTABLE)
    set(B_EXECUTABLE ${B_NAME})
  endif()
  if(NOT B_HELP_BOOK)
    set(B_HELP_BOOK "${B_NAME} Help")
  endif()
  if(NOT B_VERSION)
    set(B_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT B_SHORT_VERSION)
    set(B_SHORT_VERSION ${PROJECT_VERSION})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(BUNDLE_IS_MAIN true)
  else()
    set(BUNDLE_IS_MAIN false)
  endif()

  # XML text of each value for the Info.plist.
  foreach(key NAME IDENTIFIER EXECUTABLE HELP_BOOK VERSION SHORT_VERSION)
    set(v "${B_${key}}")
    string(REPLACE "&" "&amp;" v "${v}")
    string(REPLACE "<" "&lt;" v "${v}")
    string(REPLACE ">" "&gt;" v "${v}")
    set(X_${key} "${v}")
  endforeach()

  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_BundleInfo.cpp)
  configure_file(${QUENDLE_CMAKE_DIR}/BundleInfo.cpp.in ${src} @ONLY)
  configure_file(${QUENDLE_CMAKE_DIR}/Info.plist.in ${QUENDLE_SHARE_DIR}/${B_NAME}/Info.plist @ONLY)
  target_sources(${target} PRIVATE ${src})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/include/platform)
endfunction()
