# Shared build settings and the small helpers every folder uses.

set(HESTREL_WARNINGS -Wall -Wextra)
if(HESTREL_SANITIZE STREQUAL "address")
  set(HESTREL_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(HESTREL_SANITIZE STREQUAL "thread")
  set(HESTREL_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  # ThreadSanitizer does not model Asio's handler fences (gcc warns on each);
  # the io_context's own locks already order handler memory.
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
elseif(NOT HESTREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HESTREL_SANITIZE must be empty, address or thread")
endif()
if(HESTREL_SAN_FLAGS)
  add_compile_options(${HESTREL_SAN_FLAGS})
  add_link_options(${HESTREL_SAN_FLAGS})
endif()

# Adds every direct or nested folder below DIR that holds a CMakeLists.txt,
# stopping at the first level that has one.
function(hestrel_add_tree dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    set(path ${dir}/${child})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${path} AND NOT child STREQUAL "support")
      if(EXISTS ${CMAKE_SOURCE_DIR}/${path}/CMakeLists.txt)
        add_subdirectory(${path})
      else()
        hestrel_add_tree(${path})
      endif()
    endif()
  endforeach()
endfunction()

# hestrel_library(NAME [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [EXTRA_SOURCES ...])
# One static library per source folder, made of every .cpp in the folder; its
# links are the layer rule.
function(hestrel_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${HESTREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# The programs labelled "threaded": what the ThreadSanitizer build needs to
# build (scripts/build NAME --target threaded_tests).
if(NOT TARGET threaded_tests)
  add_custom_target(threaded_tests)
endif()

# hestrel_test(NAME SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest program registered with CTest. Label "threaded" marks the
# suites that the ThreadSanitizer build runs.
function(hestrel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HESTREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hestrel_test_support GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "HESTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if("threaded" IN_LIST ARG_LABELS)
    add_dependencies(threaded_tests ${name})
  endif()
endfunction()

# hestrel_test_folder(NAME LIBS ...)
# Every *_test.cpp of the folder goes into the program NAME; every
# *_threaded_test.cpp into NAME_threaded, labelled "threaded".
function(hestrel_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB threaded CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_threaded_test.cpp)
  set(plain ${all})
  if(threaded)
    list(REMOVE_ITEM plain ${threaded})
    hestrel_test(${name}_threaded SOURCES ${threaded} LIBS ${ARG_LIBS} LABELS threaded)
  endif()
  if(plain)
    hestrel_test(${name} SOURCES ${plain} LIBS ${ARG_LIBS})
  endif()
endfunction()

# hestrel_bench(NAME SOURCES ... LIBS ...)
function(hestrel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HESTREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# hestrel_header_check(NAME DIR LIBS ...)
# Compiles every header of src/DIR on its own (twice over, for its guard),
# each from a source that includes nothing else: a header that leans on what
# its includers brought before it fails the build of NAME.
function(hestrel_header_check name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
  set(sources)
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER ${header} stem)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}/${stem}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_compile_options(${name} PRIVATE ${HESTREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
