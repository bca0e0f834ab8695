# pixmoor-convert, the core as a command-line converter (native only). It
# links Debian's libpng, libdeflate (the PNG's pixel data), giflib and
# libarchive (the ZIP and LZH archives it opens). The
# shipped converter is built from the core without sanitizers; its tests
# link the checked core and run a checked build of the program.
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(LibArchive REQUIRED)
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
find_library(LIBDEFLATE_LIBRARY NAMES deflate)
if(NOT LIBDEFLATE_INCLUDE_DIR OR NOT LIBDEFLATE_LIBRARY)
    message(FATAL_ERROR "pixmoor-convert needs libdeflate (Debian: libdeflate-dev)")
endif()
add_library(pixmoor_libdeflate INTERFACE)
target_include_directories(pixmoor_libdeflate INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
target_link_libraries(pixmoor_libdeflate INTERFACE ${LIBDEFLATE_LIBRARY})

file(GLOB PIXMOOR_CONVERT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/convert/*.cpp)
list(REMOVE_ITEM PIXMOOR_CONVERT_SOURCES ${CMAKE_SOURCE_DIR}/convert/main.cpp)
list(APPEND PIXMOOR_CONVERT_SOURCES ${PIXMOOR_RENDER_SOURCES} ${PIXMOOR_PNG_SOURCES})

pixmoor_core_target(pixmoor_core_plain STATIC HOST)
target_compile_options(pixmoor_core_plain PRIVATE -O2)
add_executable(pixmoor-convert ${PIXMOOR_CONVERT_SOURCES} convert/main.cpp)
target_compile_options(pixmoor-convert PRIVATE -O2)
target_link_libraries(pixmoor-convert pixmoor_core_plain PNG::PNG pixmoor_libdeflate GIF::GIF LibArchive::LibArchive)
# OPTIONAL: a build of the thumbnailer alone installs without the converter.
install(TARGETS pixmoor-convert RUNTIME DESTINATION bin OPTIONAL)
install(FILES docs/man/pixmoor-convert.1 DESTINATION share/man/man1)

# The checked converter and its tests, on the checked core.
if(PIXMOOR_NATIVE_TESTS)
    add_library(pixmoor_convert_checked STATIC ${PIXMOOR_CONVERT_SOURCES})
    target_link_libraries(pixmoor_convert_checked PUBLIC pixmoor_core PNG::PNG pixmoor_libdeflate GIF::GIF LibArchive::LibArchive)
    add_executable(pixmoor-convert-checked convert/main.cpp)
    target_link_libraries(pixmoor-convert-checked pixmoor_convert_checked)

    file(GLOB PIXMOOR_CONVERT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/convert/*.cpp)
    add_executable(pixmoor_convert_tests ${PIXMOOR_CONVERT_TESTS} tests/native/test_support.cpp ${PIXMOOR_TEST_FIXTURES})
    target_link_libraries(pixmoor_convert_tests pixmoor_convert_checked pixmoor_window_portable GTest::gtest_main)
    target_compile_definitions(pixmoor_convert_tests PRIVATE
        PIXMOOR_CORPUS_DIR="${PIXMOOR_CORPUS_DIR}"
        PIXMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        PIXMOOR_CONVERT="$<TARGET_FILE:pixmoor-convert-checked>"
        PIXMOOR_CONVERT_PLAIN="$<TARGET_FILE:pixmoor-convert>")
    add_dependencies(pixmoor_convert_tests pixmoor-convert pixmoor-convert-checked)
    gtest_discover_tests(pixmoor_convert_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS native)
endif()
