# What the Windows build adds to every target: the Windows API in its UTF-16 form at the
# version of Windows 10, and Wine as the way CTest runs what the build makes.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Static libraries only: an import library such as zlib's libz.dll.a would tie a program to a DLL
# that no Windows machine has.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The build's own Wine prefix; scripts/test-windows keeps one wineserver running for a test run.
set(KESTREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/windows/wine-run ${KESTREL_WINEPREFIX})
include(${CMAKE_CURRENT_LIST_DIR}/WebView2.cmake)
