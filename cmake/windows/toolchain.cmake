# Cross-build for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX threads, so that
# std::thread and std::jthread work). Everything links statically: an .exe needs no DLL of the
# toolchain beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTREL_MINGW}-windres)
set(CMAKE_AR ${KESTREL_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KESTREL_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# The libraries built for Windows by scripts/windows/build-deps (KESTREL_WINDOWS_DEPS) and the
# toolchain's own (zlib among them); never the build machine's.
if(NOT KESTREL_WINDOWS_DEPS AND DEFINED ENV{KESTREL_WINDOWS_DEPS})
  set(KESTREL_WINDOWS_DEPS $ENV{KESTREL_WINDOWS_DEPS} CACHE PATH "The Windows libraries (scripts/windows/build-deps)")
endif()
if(NOT KESTREL_WINDOWS_DEPS)
  message(FATAL_ERROR "The Windows build needs -DKESTREL_WINDOWS_DEPS=<folder of the Windows libraries>; scripts/build-windows sets it")
endif()
# Test compilations run with the same libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTREL_WINDOWS_DEPS)
set(ENV{KESTREL_WINDOWS_DEPS} ${KESTREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH ${KESTREL_WINDOWS_DEPS} /usr/${KESTREL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config asked for static link lines (a static libzip needs zlib after it) from the Windows
# libraries only.
set(PKG_CONFIG_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/pkg-config CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
