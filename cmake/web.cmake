# The web page: the portable core on the host window seam, compiled to
# WebAssembly by emscripten, with the page's own HTML, CSS and script
# copied beside it. Everything lands in ${CMAKE_BINARY_DIR}/site, which any
# static web server can serve as it is.
set(PIXMOOR_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(PIXMOOR_WEB_EXPORTS
    _PixmoorWebStart _PixmoorWebOpen _PixmoorWebStatus _PixmoorWebAdvance _PixmoorWebNow
    _PixmoorWebRender _PixmoorWebWidth _PixmoorWebHeight _PixmoorWebIsMediumRes _PixmoorWebHeapInUse _PixmoorWebNextDue _PixmoorWebAcceptedNames)
string(REPLACE ";" "," PIXMOOR_WEB_EXPORT_LIST "${PIXMOOR_WEB_EXPORTS}")

add_executable(pixmoor_web ${PIXMOOR_CORE_SOURCES} image/platform_host.cpp ${PIXMOOR_RENDER_SOURCES}
               web/pixmoor_web.cpp)
set_target_properties(pixmoor_web PROPERTIES OUTPUT_NAME pixmoor_core SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${PIXMOOR_SITE_DIR})
target_compile_options(pixmoor_web PRIVATE -O2)
# A module the page instantiates itself (no code run at load, no eval, so
# the page's Content-Security-Policy needs nothing beyond compiling wasm),
# with the file system the loader reads the opened files from.
target_link_options(pixmoor_web PRIVATE -O2 --no-entry
    -sMODULARIZE=1 -sEXPORT_NAME=PixmoorCore -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sDYNAMIC_EXECUTION=0
    -sEXPORTED_FUNCTIONS=[${PIXMOOR_WEB_EXPORT_LIST}]
    -sEXPORTED_RUNTIME_METHODS=[FS,ccall,UTF8ToString])

foreach(page index.html pixmoor.css pixmoor.js)
    configure_file(${CMAKE_SOURCE_DIR}/web/${page} ${PIXMOOR_SITE_DIR}/${page} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/res/pixmoor.ico ${PIXMOOR_SITE_DIR}/favicon.ico COPYONLY)
