# The web page's tests (tests/web/web_test.py) in Debian's headless
# chromium through Selenium: the page is built by emscripten into web/ of
# this build (the fixture web_page_build), served by web/serve.py and
# judged against this build's pixmoor-convert. Label "web".
# The page's server on its own needs only python3.
find_program(PIXMOOR_SERVE_PYTHON python3)
if(PIXMOOR_SERVE_PYTHON)
    add_test(NAME web_server COMMAND ${PIXMOOR_SERVE_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/serve_test.py)
    set_tests_properties(web_server PROPERTIES TIMEOUT 60)
endif()
find_program(PIXMOOR_EMCMAKE emcmake)
find_program(PIXMOOR_CHROMEDRIVER chromedriver)
find_program(PIXMOOR_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PIXMOOR_EMCMAKE OR NOT PIXMOOR_CHROMEDRIVER OR NOT PIXMOOR_SYSTEM_PYTHON)
    message(STATUS "web page tests left out: emcmake, chromedriver or /usr/bin/python3 missing (scripts/setup.sh installs them)")
    return()
endif()
set(PIXMOOR_WEB_BUILD_DIR ${CMAKE_BINARY_DIR}/web)
add_test(NAME web_page_build
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs sh -c
            "emcmake cmake -S '${CMAKE_SOURCE_DIR}' -B '${PIXMOOR_WEB_BUILD_DIR}' -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build '${PIXMOOR_WEB_BUILD_DIR}'")
set_tests_properties(web_page_build PROPERTIES FIXTURES_SETUP web_page LABELS web TIMEOUT 600)
# Selenium, Pillow and the browser are Debian's: the system's python runs it.
add_test(NAME web_page
    COMMAND ${PIXMOOR_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/web_test.py
            --site ${PIXMOOR_WEB_BUILD_DIR}/site --convert $<TARGET_FILE:pixmoor-convert>
            --corpus ${PIXMOOR_CORPUS_DIR})
set_tests_properties(web_page PROPERTIES FIXTURES_REQUIRED web_page LABELS web TIMEOUT 1200)
