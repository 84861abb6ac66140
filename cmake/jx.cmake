# Project helpers shared by every folder.

# jx_folder_library(NAME [DEPS lib...] [EXCLUDE file...])
# One static library made of every .cpp of the calling folder (new files are
# picked up at the next build). DEPS are the lower layers it may use.
function(jx_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  if(NOT srcs)
    set(srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# jx_add_gtest(NAME LABEL label... SOURCES file... [LIBS lib...])
# A GoogleTest program whose cases ctest runs one by one under its labels
# (several are allowed: LABEL core threads), with message boxes off and SDL's
# dummy drivers unless a test sets its own.
function(jx_add_gtest name)
  cmake_parse_arguments(A "" "" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    JX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" JX_BINARY_DIR="${PROJECT_BINARY_DIR}" JX_GAME_DIR="${JX_GAME_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS)
  # List-valued properties do not survive gtest_discover_tests' PROPERTIES, so
  # they are set by a ctest include that runs after the discovered list exists.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${A_LABEL}\"\n"
    "    ENVIRONMENT \"JX_NO_MESSAGE_BOX=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()
