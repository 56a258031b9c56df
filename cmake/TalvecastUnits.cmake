# talvecast_library(NAME DIRS dir... [EXCLUDE file...] [UNITS unit...] [SKIP_UNITS unit...] LINKS target...)
# A static library made of every .cpp/.h of the given source folders. UNITS keeps only the named
# units (a unit is "folder/Name", its .h and .cpp); SKIP_UNITS leaves the named units out.
#
# Includes are written from the project root ("engine/uZUduvuz.h"), but a library exports only its
# own folders: each folder is reached through a folder of the build tree that holds a link to it
# and nothing else. A unit therefore sees its own folders and those of the libraries it links, and
# an include of a layer above it does not compile.
function(talvecast_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;UNITS;SKIP_UNITS;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${ex})
  endforeach()
  if(ARG_UNITS)
    set(kept)
    foreach(unit IN LISTS ARG_UNITS)
      foreach(ext h cpp)
        if(EXISTS ${PROJECT_SOURCE_DIR}/${unit}.${ext})
          list(APPEND kept ${PROJECT_SOURCE_DIR}/${unit}.${ext})
        endif()
      endforeach()
    endforeach()
    set(sources ${kept})
  endif()
  foreach(unit IN LISTS ARG_SKIP_UNITS)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${unit}.h ${PROJECT_SOURCE_DIR}/${unit}.cpp)
  endforeach()
  add_library(${name} STATIC ${sources})
  foreach(dir IN LISTS ARG_DIRS)
    set(exported ${PROJECT_BINARY_DIR}/include/${dir})
    file(MAKE_DIRECTORY ${exported})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${exported}/${dir} SYMBOLIC)
    target_include_directories(${name} PUBLIC ${exported})
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# talvecast_layer(NAME DIRS dir... [EXCLUDE file...] [DESKTOP unit...] [DESKTOP_NAME name] LINKS target...
#                 [DESKTOP_LINKS target...])
# One layer as two libraries: NAME holds every unit of its folders except the DESKTOP ones and links
# no window library, so a window header in any of its units fails to compile; NAME_desktop holds
# the DESKTOP units on top of it (DESKTOP_NAME names it otherwise). A layer without DESKTOP units is
# the window-free library only. A new unit lands in the window-free library without an edit here.
function(talvecast_layer name)
  cmake_parse_arguments(ARG "" "DESKTOP_NAME" "DIRS;EXCLUDE;DESKTOP;LINKS;DESKTOP_LINKS" ${ARGN})
  if(NOT ARG_DESKTOP_NAME)
    set(ARG_DESKTOP_NAME ${name}_desktop)
  endif()
  talvecast_library(${name} DIRS ${ARG_DIRS} EXCLUDE ${ARG_EXCLUDE} SKIP_UNITS ${ARG_DESKTOP}
    LINKS ${ARG_LINKS})
  if(ARG_DESKTOP)
    talvecast_library(${ARG_DESKTOP_NAME} DIRS ${ARG_DIRS} UNITS ${ARG_DESKTOP}
      LINKS ${name} ${ARG_DESKTOP_LINKS})
  endif()
endfunction()

# One Qt Test executable per tests/<label>/tst_<name>.cpp, registered with CTest under <label>
# and linked with the given library (unit: window-free logic, linked with the window-free library
# only; gui: windows and the desktop session, no browser; net: local HTTPS server; browser: real
# Chromium; db: private MariaDB; e2e: whole flows).
function(talvecast_tests label library)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${label}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(target ${label}_${base})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${library} Qt6::Test)
    # Tests may include any layer, and their helpers in tests/support.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
      TALVECAST_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
      TALVECAST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TALVECAST_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${label}/${base} COMMAND ${target})
    set_tests_properties(${label}/${base} PROPERTIES LABELS ${label}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
  endforeach()
endfunction()
