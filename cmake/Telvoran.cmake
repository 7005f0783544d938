# telvoran_library(name SOURCES ... LIBS ...): one static library per subsystem folder.
function(telvoran_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  telvoran_use_pch(${name} ${name} ${ARG_LIBS})
endfunction()

# telvoran_test(name SOURCES ... LIBS ...): a Qt Test executable registered with CTest,
# run offscreen with a fixed locale so results do not depend on the machine.
function(telvoran_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # A build of the logic libraries alone leaves out the tests of windows: their libraries are
  # not there.
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^telvoran_" AND NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test telvoran_test_support ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${TELVORAN_TEST_OPTIONS})
  telvoran_use_pch(${name} TEST ${ARG_LIBS})
  # One source each: a unity file would only hide which file a warning is in.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # No GStreamer plugins, as on a fresh machine: nothing may lean on a media framework. No
  # session bus either: a test never shows notices on the desktop of whoever runs it.
  set(no_plugins ${CMAKE_BINARY_DIR}/no-media-plugins)
  file(MAKE_DIRECTORY ${no_plugins})
  # A test allowed longer waits longer: started first, so that a parallel run does not end with
  # it alone (ctest orders by COST until it has timed a run of its own).
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC;DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_BINARY_DIR}/no-session-bus;GST_PLUGIN_SYSTEM_PATH_1_0=${no_plugins};GST_PLUGIN_PATH_1_0=${no_plugins};GST_REGISTRY_1_0=${no_plugins}/registry.bin")
endfunction()

# telvoran_test_on_server(name [test functions...]): the test's cases once more, each on a new
# database of a PostgreSQL server that the test starts (all functions when none are named).
function(telvoran_test_on_server name)
  if(NOT TARGET ${name})
    return()
  endif()
  add_test(NAME ${name}_pg COMMAND ${name} ${ARGN})
  get_test_property(${name} ENVIRONMENT env)
  get_test_property(${name} TIMEOUT timeout)
  set_tests_properties(${name}_pg PROPERTIES TIMEOUT ${timeout} COST ${timeout}
    ENVIRONMENT "${env};TELVORAN_TEST_BACKEND=postgresql")
endfunction()
