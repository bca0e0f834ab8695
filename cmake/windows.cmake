# Windows build (MinGW-w64 i686): Pixmoor.exe, the in-process tests that run
# under Wine against the real main window, and the end-to-end tests that
# drive Pixmoor.exe from outside.
set(PIXMOOR_HOME_PAGE "https://pixmoor.example.org/" CACHE STRING "Address opened by Help > Home Page")
set(PIXMOOR_SAMPLES_BUILD_DIR "" CACHE PATH "Samples and expected pictures written by the native make_samples")

# Static runtime: the .exe needs no MinGW DLL beside it.
add_link_options(-static -static-libgcc -static-libstdc++)

set(PIXMOOR_WIN32_SOURCES
    app/about_box.cpp
    app/choose_file.cpp
    app/commands.cpp
    app/main_window.cpp
    app/window_proc.cpp
    image/paint_win32.cpp
    image/platform_win32.cpp
    settings/associations_dialog.cpp
    settings/file_types.cpp
    settings/registry.cpp
    settings/settings.cpp
    tools/browse_directory.cpp
    tools/clipboard.cpp
    tools/directory_search.cpp
    tools/process_directory.cpp
    tools/slideshow.cpp)
set(PIXMOOR_WIN32_LIBS comctl32 comdlg32 gdi32 shell32 user32 advapi32)

pixmoor_core_target(pixmoor_app STATIC SOURCES ${PIXMOOR_WINDOW_CORE_SOURCES} ${PIXMOOR_WIN32_SOURCES})
target_compile_definitions(pixmoor_app PUBLIC PIXMOOR_HOME_PAGE="${PIXMOOR_HOME_PAGE}")
target_link_libraries(pixmoor_app PUBLIC ${PIXMOOR_WIN32_LIBS})

add_executable(Pixmoor WIN32 app/main.cpp res/pixmoor.rc)
target_link_libraries(Pixmoor pixmoor_app)
set_target_properties(Pixmoor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Tier 2: one Wine start per test program.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${PIXMOOR_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(GLOB PIXMOOR_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
# The directory functions' tests wait on the real file dialog many times:
# a test program of their own, which runs beside the others.
set(PIXMOOR_WINE_DIRECTORY_TESTS ${CMAKE_SOURCE_DIR}/tests/windows/directory_test.cpp)
list(REMOVE_ITEM PIXMOOR_WINE_TESTS ${PIXMOOR_WINE_DIRECTORY_TESTS})
add_executable(pixmoor_wine_tests ${PIXMOOR_WINE_TESTS} ${PIXMOOR_TEST_FIXTURES} res/pixmoor.rc)
target_link_libraries(pixmoor_wine_tests pixmoor_app GTest::gtest)
target_compile_definitions(pixmoor_wine_tests PRIVATE PIXMOOR_SAMPLES_DIR="${PIXMOOR_SAMPLES_BUILD_DIR}")
add_test(NAME wine_in_process COMMAND pixmoor_wine_tests)
set_tests_properties(wine_in_process PROPERTIES LABELS wine TIMEOUT 300)
add_executable(pixmoor_wine_directory_tests ${PIXMOOR_WINE_DIRECTORY_TESTS} tests/windows/window_test_support.cpp
               ${PIXMOOR_TEST_FIXTURES} res/pixmoor.rc)
target_link_libraries(pixmoor_wine_directory_tests pixmoor_app GTest::gtest)
add_test(NAME wine_directory_functions COMMAND pixmoor_wine_directory_tests)
set_tests_properties(wine_directory_functions PROPERTIES LABELS wine TIMEOUT 300)

# The directory functions on the real main window over a big directory: a
# benchmark, not a test (scripts/bench_directory.sh).
add_executable(pixmoor_directory_bench tests/bench/directory_bench_win.cpp res/pixmoor.rc)
target_link_libraries(pixmoor_directory_bench pixmoor_app)
# The soak and the fault sweep: the real main window against the real files
# of the corpus folder, each in a process of its own so that they run side
# by side.
file(GLOB PIXMOOR_RELIABILITY_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/reliability/*.cpp)
add_executable(pixmoor_wine_reliability ${PIXMOOR_RELIABILITY_TESTS} tests/windows/window_test_support.cpp
    ${PIXMOOR_TEST_FIXTURES} res/pixmoor.rc)
target_link_libraries(pixmoor_wine_reliability pixmoor_app GTest::gtest psapi)
target_compile_definitions(pixmoor_wine_reliability PRIVATE PIXMOOR_CORPUS_DIR="${PIXMOOR_CORPUS_DIR}"
    PIXMOOR_SAMPLES_DIR="${PIXMOOR_SAMPLES_BUILD_DIR}")
add_test(NAME wine_soak COMMAND pixmoor_wine_reliability --gtest_filter=Soak.*)
# Without the corpus these have nothing to run: skipped, not passed.
set_tests_properties(wine_soak PROPERTIES LABELS wine TIMEOUT 900 ENVIRONMENT "PIXMOOR_WINE_TIMEOUT=840"
    SKIP_REGULAR_EXPRESSION "no corpus folder at")
# The sweep of the whole corpus in parts that run side by side.
foreach(part 1 2 3)
    add_test(NAME wine_fault_sweep_${part} COMMAND pixmoor_wine_reliability --gtest_filter=FaultSweep.*)
    set_tests_properties(wine_fault_sweep_${part} PROPERTIES LABELS wine TIMEOUT 900
        ENVIRONMENT "PIXMOOR_WINE_TIMEOUT=840;PIXMOOR_SWEEP_PART=${part}/3"
        SKIP_REGULAR_EXPRESSION "no corpus folder at")
endforeach()

# Tier 3: the shipped program driven from outside. probe.exe reads the
# running window's state the way an accessibility tool would.
add_executable(probe tests/e2e/probe.cpp)
target_link_libraries(probe user32 comctl32)
file(GLOB PIXMOOR_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.sh)
foreach(script ${PIXMOOR_E2E_TESTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME e2e_${name} COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" bash ${script})
    # A script with nothing to run here (no corpus) exits 77: skipped.
    set_tests_properties(e2e_${name} PROPERTIES LABELS e2e TIMEOUT 180 SKIP_RETURN_CODE 77
        ENVIRONMENT "PIXMOOR_EXE=$<TARGET_FILE:Pixmoor>;PIXMOOR_PROBE=$<TARGET_FILE:probe>;PIXMOOR_SAMPLES=${PIXMOOR_SAMPLES_BUILD_DIR};PIXMOOR_RENDER_FRAMES=${PIXMOOR_NATIVE_BUILD_DIR}/render_frames;PIXMOOR_E2E_LIB=${CMAKE_SOURCE_DIR}/tests/e2e/lib.sh;PIXMOOR_NATIVE_BUILD=${PIXMOOR_NATIVE_BUILD_DIR};PIXMOOR_CORPUS=${PIXMOOR_CORPUS_DIR}")
endforeach()
