# Cross-compiles for Windows on ARM64 with Debian's clang 14 and lld, against the toolchain that
# scripts/arm64-toolchain.sh makes (mingw-w64's headers and UCRT CRT, compiler-rt, libc++).
# NN_ARM64_TOOLCHAIN names its folder (from the environment at the first configure, or -D).
# Windows programs of this build do not run under the x64 Wine: they run under the arm64 Wine of
# scripts/arm64-wine.sh, which the tests labelled arm64 start themselves.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(NN_MINGW_PREFIX aarch64-w64-mingw32)
if(NOT NN_ARM64_TOOLCHAIN)
  set(NN_ARM64_TOOLCHAIN $ENV{NN_ARM64_TOOLCHAIN})
endif()
if(NOT EXISTS "${NN_ARM64_TOOLCHAIN}/.nn-ready")
  message(FATAL_ERROR "NN_ARM64_TOOLCHAIN (${NN_ARM64_TOOLCHAIN}) is not a toolchain made by scripts/arm64-toolchain.sh")
endif()
set(NN_ARM64_TOOLCHAIN ${NN_ARM64_TOOLCHAIN} CACHE PATH "The ARM64 toolchain of scripts/arm64-toolchain.sh")
# try_compile projects see the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NN_ARM64_TOOLCHAIN)
set(CMAKE_C_COMPILER ${NN_ARM64_TOOLCHAIN}/bin/${NN_MINGW_PREFIX}-clang)
set(CMAKE_CXX_COMPILER ${NN_ARM64_TOOLCHAIN}/bin/${NN_MINGW_PREFIX}-clang++)
set(CMAKE_RC_COMPILER ${NN_ARM64_TOOLCHAIN}/bin/${NN_MINGW_PREFIX}-windres)
set(CMAKE_AR ${NN_ARM64_TOOLCHAIN}/bin/${NN_MINGW_PREFIX}-ar)
set(CMAKE_RANLIB ${NN_ARM64_TOOLCHAIN}/bin/${NN_MINGW_PREFIX}-ranlib)
set(CMAKE_OBJDUMP ${NN_ARM64_TOOLCHAIN}/bin/${NN_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH ${NN_ARM64_TOOLCHAIN}/${NN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# NN_ARM64_ANSI_STDIO=ON makes the test-only variant for Debian's arm64 Wine, which is built without
# mingw: its CRT reads a Windows program's variable arguments (printf, and every call that hands
# on a va_list) the Linux way and misreads them. With __USE_MINGW_ANSI_STDIO=1 the formatting is
# mingw's own, linked into the program, and the C++ library is the toolchain's build with the same
# definition. Never a release: the release binaries are this file without the option.
option(NN_ARM64_ANSI_STDIO "The test-only variant for Debian's arm64 Wine (__USE_MINGW_ANSI_STDIO=1)" OFF)
if(NN_ARM64_ANSI_STDIO)
  set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
  set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-L${NN_ARM64_TOOLCHAIN}/${NN_MINGW_PREFIX}/lib-ansi-stdio")
  endforeach()
endif()
