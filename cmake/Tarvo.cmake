# Helpers every module's CMakeLists uses.

# tarvo_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest program per call, run by ctest as one test.
function(tarvo_test name)
  if(NOT TARVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVO_TEST_BIN})
  add_test(NAME ${name} COMMAND ${name})
  # Each test program and the programs it starts get a desktop of their own, so a program
  # hung on the user's desktop (or another build's tests) cannot stall or disturb them. The
  # folder stays short: window sockets are made in it.
  string(MD5 build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 8 build_hash)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1500
    ENVIRONMENT "TARVO_TEST_BIN=${TARVO_TEST_BIN};TARVO_BIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};TARVO_SOURCE=${PROJECT_SOURCE_DIR};TARVO_HEADLESS=1;ASAN_OPTIONS=detect_leaks=0;TARVO_DESKTOP=/tmp/tarvo-tests-${build_hash}/${name}")
endfunction()

# tarvo_test_helper(NAME SOURCES ... LIBS ...): a small program a test starts.
function(tarvo_test_helper name)
  if(NOT TARVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVO_TEST_BIN})
endfunction()

# tarvo_add_subfolders(): add every direct subfolder that has a CMakeLists.txt, in name order.
function(tarvo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zov_builtin_module(TARGET OBJECT): the library registers its builtins through the
# BuiltinModule named OBJECT. Nothing calls into the file that defines it, so a program
# linking the library would leave it out of the link; every program that links the library
# is made to keep it.
function(zov_builtin_module target object)
  target_link_options(${target} INTERFACE "LINKER:--undefined=${object}")
endfunction()
