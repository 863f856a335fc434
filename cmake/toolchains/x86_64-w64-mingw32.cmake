# Cross-build for Windows x86-64 with Debian's mingw-w64 (g++ with posix
# threads, so std::thread and std::mutex work). Everything but the system's
# own DLLs is linked in, so a program runs from any folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSERA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSERA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSERA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSERA_MINGW}-windres)
set(CMAKE_AR ${TESSERA_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESSERA_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers only from the mingw sysroot and from the libraries
# that scripts/build-windows.sh builds for Windows (OpenSSL, GoogleTest);
# programs from the build machine.
get_filename_component(TESSERA_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build-windows/deps" ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TESSERA_MINGW} ${TESSERA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread inside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test discovery and ctest run the Windows programs through wine.
find_program(TESSERA_WINE wine)
if(TESSERA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSERA_WINE})
endif()
