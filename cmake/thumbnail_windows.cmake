# The Explorer thumbnail handler, pixmoor_thumbnail.dll, built from the
# portable core with the host window seam (it shows no window), and its
# test under Wine: registered with regsvr32 in a fresh prefix and driven by
# thumbnail_host.exe the way Explorer drives it. Built by both Windows
# toolchains; the 64-bit build (cmake/mingw-x86_64.cmake) makes only these.
set(PIXMOOR_THUMBNAIL_SOURCES
    thumbnail/thumbnail_handler.cpp
    thumbnail/thumbnail.cpp
    thumbnail/thumbnail_types.cpp
    render/picture.cpp
    image/platform_host.cpp
    ${PIXMOOR_CORE_SOURCES})
add_library(pixmoor_thumbnail SHARED ${PIXMOOR_THUMBNAIL_SOURCES} thumbnail/pixmoor_thumbnail.def)
set_target_properties(pixmoor_thumbnail PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_options(pixmoor_thumbnail PRIVATE -O2)
target_link_options(pixmoor_thumbnail PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(pixmoor_thumbnail ole32 gdi32 shlwapi advapi32 uuid)

add_executable(thumbnail_host tests/thumbnail/thumbnail_host.cpp)
target_link_options(thumbnail_host PRIVATE -static -static-libgcc -static-libstdc++ -municode)
target_link_libraries(thumbnail_host ole32 gdi32 shlwapi advapi32 uuid)

add_test(NAME wine_thumbnail_handler
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/thumbnail/test_windows_thumbnails.sh
            $<TARGET_FILE:pixmoor_thumbnail> $<TARGET_FILE:thumbnail_host> ${CMAKE_SYSTEM_PROCESSOR})
set_tests_properties(wine_thumbnail_handler PROPERTIES LABELS wine TIMEOUT 600
    ENVIRONMENT "PIXMOOR_NATIVE_BUILD=${PIXMOOR_NATIVE_BUILD_DIR};PIXMOOR_CORPUS=${PIXMOOR_CORPUS_DIR};PIXMOOR_SAMPLES=${CMAKE_SOURCE_DIR}/samples")
