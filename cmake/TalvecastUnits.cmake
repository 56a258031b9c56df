# talvecast_library(NAME DIRS dir... [EXCLUDE file...] LINKS target...)
# A static library made of every .cpp/.h of the given source folders.
function(talvecast_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# One Qt Test executable per tests/<label>/tst_<name>.cpp, registered with CTest under <label>
# (unit: no GUI or browser; net: local HTTPS server; browser: real Chromium; db: private MariaDB;
# e2e: whole flows).
function(talvecast_tests label)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${label}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(target ${label}_${base})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE talvecast_core Qt6::Test)
    target_compile_definitions(${target} PRIVATE
      TALVECAST_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
      TALVECAST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TALVECAST_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${label}/${base} COMMAND ${target})
    set_tests_properties(${label}/${base} PROPERTIES LABELS ${label}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
  endforeach()
endfunction()
