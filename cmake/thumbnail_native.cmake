# pixmoor-thumbnail, the freedesktop thumbnailer (built optimised from the
# core without sanitizers, as shipped), its tests on the checked core, and
# the test that runs it under a real Tumbler in a private D-Bus session.
add_executable(pixmoor-thumbnail thumbnail/thumbnailer_main.cpp thumbnail/thumbnail.cpp
               render/picture.cpp ${PIXMOOR_PNG_SOURCES})
# The output appears whole, as the converter writes its files.
target_sources(pixmoor-thumbnail PRIVATE convert/output_file.cpp)
target_compile_options(pixmoor-thumbnail PRIVATE -O2)
# A thumbnail service starts one process per file, so the start is a good
# part of its cost: linked statically where Debian's static libraries are
# there, the program starts without the dynamic loader's symbol look-ups
# (two million instructions of a thumbnail's twenty).
find_library(PIXMOOR_STATIC_PNG NAMES libpng16.a)
find_library(PIXMOOR_STATIC_Z NAMES libz.a)
find_library(PIXMOOR_STATIC_DEFLATE NAMES libdeflate.a)
if(PIXMOOR_STATIC_PNG AND PIXMOOR_STATIC_Z AND PIXMOOR_STATIC_DEFLATE)
    target_include_directories(pixmoor-thumbnail PRIVATE ${PNG_INCLUDE_DIRS} ${LIBDEFLATE_INCLUDE_DIR})
    target_link_libraries(pixmoor-thumbnail pixmoor_core_plain ${PIXMOOR_STATIC_PNG} ${PIXMOOR_STATIC_Z}
                          ${PIXMOOR_STATIC_DEFLATE} m)
    target_link_options(pixmoor-thumbnail PRIVATE -static)
else()
    target_link_libraries(pixmoor-thumbnail pixmoor_core_plain PNG::PNG pixmoor_libdeflate)
endif()
# OPTIONAL: a build of the converter alone installs without the thumbnailer.
install(TARGETS pixmoor-thumbnail RUNTIME DESTINATION bin OPTIONAL)
install(FILES docs/man/pixmoor-thumbnail.1 DESTINATION share/man/man1)

# The MIME package, pixmoor.xml beside the programs, made from the format
# descriptors by a small program of the same core.
add_executable(pixmoor-mime-package thumbnail/mime_package.cpp thumbnail/thumbnail_types.cpp)
target_link_libraries(pixmoor-mime-package pixmoor_core_plain)
set(PIXMOOR_MIME_PACKAGE ${CMAKE_BINARY_DIR}/pixmoor.xml)
add_custom_command(OUTPUT ${PIXMOOR_MIME_PACKAGE}
    COMMAND pixmoor-mime-package ${PIXMOOR_MIME_PACKAGE}
    DEPENDS pixmoor-mime-package
    COMMENT "Making the MIME package from the format descriptors")
add_custom_target(pixmoor_mime_package ALL DEPENDS ${PIXMOOR_MIME_PACKAGE})

if(PIXMOOR_NATIVE_TESTS)
    file(GLOB PIXMOOR_THUMBNAIL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/thumbnail/*_test.cpp)
    add_executable(pixmoor_thumbnail_tests ${PIXMOOR_THUMBNAIL_TESTS} thumbnail/thumbnail.cpp thumbnail/thumbnail_types.cpp
                   tests/native/test_support.cpp tests/convert/convert_support.cpp ${PIXMOOR_TEST_FIXTURES})
    target_link_libraries(pixmoor_thumbnail_tests pixmoor_convert_checked pixmoor_window_portable GTest::gtest_main)
    target_compile_definitions(pixmoor_thumbnail_tests PRIVATE
        PIXMOOR_CORPUS_DIR="${PIXMOOR_CORPUS_DIR}"
        PIXMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        PIXMOOR_MIME_PACKAGE="${PIXMOOR_MIME_PACKAGE}"
        PIXMOOR_CONVERT="$<TARGET_FILE:pixmoor-convert-checked>"
        PIXMOOR_CONVERT_PLAIN="$<TARGET_FILE:pixmoor-convert>"
        PIXMOOR_THUMBNAILER="$<TARGET_FILE:pixmoor-thumbnail>")
    gtest_discover_tests(pixmoor_thumbnail_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS native)

    add_dependencies(pixmoor_thumbnail_tests pixmoor_mime_package)

    add_test(NAME thumbnail_tumbler
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/thumbnail/test_tumbler.sh $<TARGET_FILE:pixmoor-thumbnail>
                ${PIXMOOR_MIME_PACKAGE})
    set_tests_properties(thumbnail_tumbler PROPERTIES LABELS native TIMEOUT 320
        ENVIRONMENT "PIXMOOR_CORPUS=${PIXMOOR_CORPUS_DIR};PIXMOOR_SAMPLES=${CMAKE_SOURCE_DIR}/samples")
endif()
