# Test and option libraries for the Windows cross build, from the host's source packages:
# googletest from /usr/src/googletest (Debian's googletest), compiled with the cross compiler,
# and CLI11, header-only, from a copy of its headers alone.
set(LOOPWISE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "googletest's sources")
set(LOOPWISE_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's header folder")

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${LOOPWISE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL) # GTest::gtest_main

file(COPY ${LOOPWISE_CLI11_HEADERS}/ DESTINATION ${CMAKE_BINARY_DIR}/cli11/CLI)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${CMAKE_BINARY_DIR}/cli11)
