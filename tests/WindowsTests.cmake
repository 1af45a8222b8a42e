# The tests of the Windows build: GoogleTest built from Debian's source with the cross compiler,
# each test executable run whole under Wine (the toolchain's emulator, scripts/wine-run.sh).
set(KORVALEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source (Debian: googletest)")
if(NOT EXISTS ${KORVALEN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing at ${KORVALEN_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVALEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

add_subdirectory(fakes)

# The same korvalen_add_test as on Linux; a test that needs Qt, X11 or a Linux library is left out,
# so each area's list serves both builds.
function(korvalen_add_test name)
  cmake_parse_arguments(T "QT;X11" "" "SOURCES;LIBS" ${ARGN})
  if(T_QT OR T_X11)
    return()
  endif()
  foreach(lib IN LISTS T_LIBS)
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE korvalen_fakes ${T_LIBS} GTest::gmock GTest::gtest_main)
  # One Wine start per executable: a start per test case would cost more than the tests.
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS wine)
endfunction()

foreach(area text app integrity autostart video windows forms cli platform/common platform/win32 ui/win32)
  add_subdirectory(${area})
endforeach()

# korvalen.exe itself under Wine, driven over X11 like the Linux program (tests/e2e/wine). The
# prefix is the stage's own ($WINEPREFIX, set by scripts/test-windows.sh).
add_test(NAME e2e_wine_program COMMAND python3 -m unittest -v test_wine_program
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e/wine)
set_tests_properties(e2e_wine_program PROPERTIES TIMEOUT 900 LABELS "wine;e2e"
  ENVIRONMENT "KORVALEN_WINDOWS_EXE=$<TARGET_FILE:korvalen>;KORVALEN_E2E_OUT=${CMAKE_BINARY_DIR}/e2e-screenshots")
# korvalenc.exe, the console edition, under Wine over the same prefix.
add_test(NAME e2e_wine_console COMMAND python3 -m unittest -v test_wine_console
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e/wine)
set_tests_properties(e2e_wine_console PROPERTIES TIMEOUT 600 LABELS "wine;e2e"
  ENVIRONMENT "KORVALENC_EXE=$<TARGET_FILE:korvalenc>")
