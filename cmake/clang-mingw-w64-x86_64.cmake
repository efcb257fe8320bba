# Cross-compiles for Windows x64 with clang and lld, against mingw-w64's headers and the posix
# threads flavour of its GCC runtime (the same C++ library the GCC build links).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(NN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${NN_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${NN_MINGW_PREFIX})
find_program(NN_LLVM_WINDRES NAMES llvm-windres llvm-windres-14 REQUIRED)
set(CMAKE_RC_COMPILER ${NN_LLVM_WINDRES})
set(CMAKE_OBJDUMP ${NN_MINGW_PREFIX}-objdump)

# clang looks for GCC's C++ headers and libraries under a folder named after the GCC version
# alone, and Debian names it after the thread model as well (12-posix): both are taken from the
# posix GCC itself.
execute_process(COMMAND ${NN_MINGW_PREFIX}-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE nn_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(NN_MINGW_GCC_LIBDIR ${nn_libgcc} DIRECTORY)
set(nn_cxx_headers ${NN_MINGW_GCC_LIBDIR}/include/c++)
# mingw's libstdc++ keeps thread-local variables the emulated way (std::call_once needs its
# __emutls symbols).
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc++ -isystem ${nn_cxx_headers} -isystem ${nn_cxx_headers}/${NN_MINGW_PREFIX} -femulated-tls")
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
# -pthread puts winpthread into the driver's own group of runtime libraries, next to libgcc and
# libgcc_eh, which need it; named among the project's libraries it comes too early.
# The compile-only options above reach the link too, where clang would call them unused.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread -L${NN_MINGW_GCC_LIBDIR} -Wno-unused-command-line-argument")
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${NN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
