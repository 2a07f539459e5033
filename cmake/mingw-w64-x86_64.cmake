# Cross build for 64-bit Windows with the MinGW-w64 compiler of Debian
# (package g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The -posix variant of the compiler is the one with std::thread. The
# programs are linked statically, so tovanik.exe and the test program run
# without any DLL beside them. Where Wine is installed, the cross-built
# programs run under it (test discovery and ctest), in a Wine prefix of their
# own inside the build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVANIK_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${TOVANIK_MINGW_PREFIX}-g++-posix ${TOVANIK_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TOVANIK_MINGW_PREFIX}-gcc-posix ${TOVANIK_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOVANIK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVANIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TOVANIK_WINE wine)
  if(TOVANIK_WINE)
    # No Mono or Gecko is asked for (a console program needs neither), and
    # Wine's own diagnostics stay out of the tests' output.
    set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      ${TOVANIK_WINE})
  endif()
endif()
