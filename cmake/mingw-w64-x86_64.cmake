# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread); each program is linked with libgcc and libstdc++
# statically so that the .exe runs alone.  CTest runs the results in Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TWIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TWIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TWIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TWIN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TWIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# binmode.o: standard output and error carry bytes as written (no LF becomes
# CR LF), as on Linux.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ ${CMAKE_FIND_ROOT_PATH}/lib/binmode.o")
find_program(TWIN_WINE NAMES wine wine64)
if(TWIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TWIN_WINE})
endif()
