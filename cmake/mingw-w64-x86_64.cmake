# Cross-compiles for Windows x64 with mingw-w64 (posix threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(NN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NN_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${NN_MINGW_PREFIX}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${NN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Every Windows binary the build produces runs under Wine through this wrapper (ctest, discovery).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
