# Native build: the core with the host window seam, under ASan and UBSan,
# its tests, the fuzz targets and the project's own generators.
#
# Which targets exist follows from three options, at most one of them on:
#   PIXMOOR_CONVERTER_ONLY  the shipped converter and thumbnailer alone
#                           (scripts/install.sh): no tests, no sanitizers,
#                           nothing but what they link;
#   PIXMOOR_BENCH           the benchmarks on an optimised core without
#                           sanitizers, and the converter (scripts/bench*.sh);
#   PIXMOOR_FUZZ            the fuzz targets (scripts/fuzz.sh);
#   none                    the checked core, the generators and the native
#                           tier's tests: the core's, the converter's, the
#                           thumbnailer's and the web page's.
option(PIXMOOR_CONVERTER_ONLY "Build pixmoor-convert and pixmoor-thumbnail alone" OFF)
set(PIXMOOR_NATIVE_TESTS OFF)
if(NOT PIXMOOR_CONVERTER_ONLY AND NOT PIXMOOR_BENCH AND NOT PIXMOOR_FUZZ)
    set(PIXMOOR_NATIVE_TESTS ON)
endif()

if(PIXMOOR_CONVERTER_ONLY)
    include(cmake/convert.cmake)
    include(cmake/thumbnail_native.cmake)
elseif(PIXMOOR_BENCH)
    # Benchmarks (speed, not tests), see scripts/bench.sh.
    find_package(benchmark REQUIRED)
    pixmoor_core_target(pixmoor_bench_core STATIC HOST SOURCES ${PIXMOOR_TEST_FIXTURES})
    add_executable(pixmoor_bench tests/bench/decode_bench.cpp)
    target_link_libraries(pixmoor_bench pixmoor_bench_core benchmark::benchmark)
    # Instruction counts of one load under callgrind, see scripts/instructions.sh.
    add_executable(pixmoor_instructions tests/bench/instructions.cpp)
    target_link_libraries(pixmoor_instructions pixmoor_bench_core)
    # The many-coloured formats beside minimal passes, see scripts/bench_minimal.sh.
    add_executable(pixmoor_minimal_passes tests/bench/minimal_passes.cpp)
    target_link_libraries(pixmoor_minimal_passes pixmoor_bench_core)
    # The converter, for its benchmark against netpbm (scripts/bench_convert.sh).
    include(cmake/convert.cmake)
    # The directory functions' loop without Windows, see scripts/bench_directory.sh.
    add_executable(pixmoor_directory_bench tests/bench/directory_bench.cpp ${PIXMOOR_WINDOW_CORE_SOURCES})
    target_link_libraries(pixmoor_directory_bench pixmoor_bench_core)
    add_executable(make_samples samples/make_samples.cpp)
    add_executable(make_icon res/make_icon.cpp)
else()
    enable_testing()
    include(GoogleTest)

    set(PIXMOOR_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    set(PIXMOOR_SANITIZER_LINK -fsanitize=address,undefined)
    if(PIXMOOR_FUZZ)
        # UBSan's pointer-overflow check puts a compare after every pointer step,
        # and libFuzzer's compare tracing then calls out on each of them: three
        # to five times the cost of an input for nothing the fuzzer can use.
        # ASan still catches every access outside a buffer, and the native tests
        # run the same code with the whole of UBSan.
        list(APPEND PIXMOOR_SANITIZERS -fsanitize=fuzzer-no-link -fno-sanitize=pointer-overflow)
    endif()
    # Line coverage of the fuzz corpus (scripts/fuzz.sh): clang's source-based
    # coverage instead of the sanitizers.
    option(PIXMOOR_COVERAGE "Build the fuzz targets with source-based coverage, no sanitizers" OFF)
    if(PIXMOOR_COVERAGE)
        set(PIXMOOR_SANITIZERS -fprofile-instr-generate -fcoverage-mapping)
        set(PIXMOOR_SANITIZER_LINK -fprofile-instr-generate)
    endif()
    pixmoor_core_target(pixmoor_core STATIC HOST)
    target_compile_options(pixmoor_core PUBLIC ${PIXMOOR_SANITIZERS} -g)
    target_link_options(pixmoor_core PUBLIC ${PIXMOOR_SANITIZER_LINK})
    # The window's portable part over the checked core, for the tests of the
    # window's loads.
    add_library(pixmoor_window_portable STATIC ${PIXMOOR_WINDOW_CORE_SOURCES})
    target_link_libraries(pixmoor_window_portable PUBLIC pixmoor_core)

    add_executable(make_samples samples/make_samples.cpp)
    add_executable(make_icon res/make_icon.cpp)
endif()

if(PIXMOOR_FUZZ)
    file(GLOB PIXMOOR_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
    foreach(source ${PIXMOOR_FUZZ_SOURCES})
        get_filename_component(name ${source} NAME_WE)
        add_executable(${name} ${source})
        target_link_libraries(${name} pixmoor_core)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()

if(PIXMOOR_NATIVE_TESTS)
    # The frames the core renders for a file, for the end-to-end tests and for
    # looking at decodes by eye.
    add_executable(render_frames tests/e2e/render_frames.cpp)
    target_link_libraries(render_frames pixmoor_window_portable)

    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${PIXMOOR_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

    file(GLOB PIXMOOR_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
    add_executable(pixmoor_native_tests ${PIXMOOR_NATIVE_TESTS} ${PIXMOOR_TEST_FIXTURES})
    target_link_libraries(pixmoor_native_tests pixmoor_window_portable GTest::gtest_main)
    target_compile_definitions(pixmoor_native_tests PRIVATE
        PIXMOOR_CORPUS_DIR="${PIXMOOR_CORPUS_DIR}"
        PIXMOOR_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples"
        PIXMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(pixmoor_native_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS native)

    # The bundled samples must be what the generator writes today.
    add_test(NAME samples_are_current
        COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:make_samples> -DSAMPLES=${CMAKE_SOURCE_DIR}/samples
                -DOUT=${CMAKE_BINARY_DIR}/samples -P ${CMAKE_SOURCE_DIR}/cmake/check_samples.cmake)
    set_tests_properties(samples_are_current PROPERTIES LABELS native TIMEOUT 60)
    include(cmake/convert.cmake)
    include(cmake/thumbnail_native.cmake)
    include(cmake/web_tests.cmake)
endif()
