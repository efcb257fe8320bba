#!/usr/bin/env bash
# Makes the toolchain for Windows on ARM64 (aarch64-w64-mingw32) from Debian 12's own packages,
# once per machine, and prints its folder. The compiler, linker and tools are the system's clang 14,
# lld 14 and llvm 14; the runtimes are built here from the source packages of what is installed:
# mingw-w64's headers and CRT (UCRT by default), compiler-rt's builtins, and libunwind, libc++abi
# and libc++ (static), all from llvm-toolchain-14. Nothing below /usr changes: the sources come
# through an apt state of the project's own (scripts/apt-private.sh), and the toolchain lives in
# the user's cache, outside any work tree, so that a fresh clone finds it made.
#
# The runtimes are built twice: as the release links them, and once more with
# __USE_MINGW_ANSI_STDIO=1 in lib-ansi-stdio/ for test programs run under Debian's arm64 Wine
# (built without mingw, its CRT reads a Windows program's variable arguments the Linux way; with
# that definition the formatting is mingw's own and no variadic call reaches the CRT).
#
# usage: arm64-toolchain.sh            (makes it when missing or incomplete; prints the folder)
#        arm64-toolchain.sh --dir      (prints the folder it would use, makes nothing)
# NN_CACHE_DIR overrides the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/nullnest).
set -u
. "$(dirname "$0")/lib.sh"
fail() { echo "arm64-toolchain: $*" >&2; exit 1; }
target=aarch64-w64-mingw32
cache=${NN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/nullnest}

# The source packages of the installed compiler and of the installed x64 mingw-w64 headers: the
# toolchain is keyed on both, so that an upgrade of either makes a new one.
source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }
llvm_version=$(source_version clang-14)
mingw_version=$(source_version mingw-w64-common)
[ -n "$llvm_version" ] || fail "clang-14 is not installed (scripts/install-prereqs.sh installs it)"
[ -n "$mingw_version" ] || fail "mingw-w64-common is not installed (scripts/install-prereqs.sh installs it)"
dir=$cache/arm64-toolchain-mingw-w64_${mingw_version#*:}-llvm_${llvm_version#*:}
if [ "${1:-}" = --dir ]; then echo "$dir"; exit 0; fi
[ $# = 0 ] || fail "usage: arm64-toolchain.sh [--dir]"

llvm_bin=/usr/lib/llvm-14/bin
resource_dir=$("$llvm_bin/clang" -print-resource-dir) || fail "clang 14 gives no resource folder"

# What a whole toolchain holds; checked on every start.
essentials=(
  bin/$target-clang bin/$target-clang++ bin/$target-windres bin/$target-ar bin/$target-strip
  $target/include/windows.h $target/include/c++/v1/vector $target/lib/crt2.o $target/lib/libucrt.a
  $target/lib/libkernel32.a $target/lib/libmsi.a $target/lib/libc++.a $target/lib/libc++abi.a $target/lib/libunwind.a
  $target/lib-ansi-stdio/libc++.a $target/lib-ansi-stdio/libc++abi.a $target/lib-ansi-stdio/libunwind.a
  clang/include/stddef.h clang/lib/windows/libclang_rt.builtins-aarch64.a
)
complete() {
  local file
  [ -f "$1/.nn-ready" ] || return 1
  for file in "${essentials[@]}"; do [ -e "$1/$file" ] || return 1; done
}

# Makes the toolchain in $dir, under the lock of the cache (nn_cache, scripts/lib.sh).
make_toolchain() {
  echo "arm64-toolchain: making $dir (once per machine, about 3 minutes on two cores)" >&2

  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  new=$dir.new
  work=$dir.work
  rm -rf "$dir" "$new" "$work"
  mkdir -p "$new/bin" "$new/$target" "$work" || fail "cannot make $new"
  log=$work/build.log
  step() {
    echo "arm64-toolchain: $1" >&2
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed; the whole log is $log"; }
  }

  # The tools: each names its target and the toolchain's own folder (found from where the tool is,
  # so the folder may move). clang 14 links -lunwind for every program, C too, and looks for the
  # builtins in its resource folder: the toolchain has one of its own, whose headers are the system
  # clang's.
  wrap() {
    local name=$1
    shift
    {
      echo '#!/bin/sh'
      echo 'root=$(cd "$(dirname "$0")/.." && pwd)'
      echo "exec $* \"\$@\""
    } >"$new/bin/$target-$name" && chmod +x "$new/bin/$target-$name"
  }
  for cc in clang clang++; do
    wrap $cc "$llvm_bin/$cc" --target=$target '--sysroot="$root"' '-resource-dir="$root/clang"' -rtlib=compiler-rt \
      -unwindlib=libunwind -stdlib=libc++ -fuse-ld=lld -Wno-unused-command-line-argument
  done
  for tool in ar ranlib dlltool nm objcopy strip readobj objdump; do wrap $tool "$llvm_bin/llvm-$tool"; done
  # llvm-windres preprocesses with plain clang, which finds windows.h only with the sysroot.
  wrap windres "$llvm_bin/llvm-windres" --target=$target '--preprocessor-arg=--sysroot="$root"'
  mkdir -p "$new/clang/lib/windows" && ln -s "$resource_dir/include" "$new/clang/include" || fail "cannot make the resource folder"
  export PATH=$new/bin:$PATH

  # The sources, through the project's own apt state.
  src=$work/src
  mkdir -p "$src"
  step "fetching the sources of mingw-w64 $mingw_version and llvm-toolchain-14 $llvm_version" \
    bash -c "cd '$src' && '$top/scripts/apt-private.sh' '$cache/apt' apt-get -qq source --download-only \
      'mingw-w64=$mingw_version' 'llvm-toolchain-14=$llvm_version'"
  step "unpacking mingw-w64" bash -c "cd '$src' && dpkg-source -x mingw-w64_*.dsc mingw-w64"
  # Only the runtimes' folders of llvm (and the CMake modules they use) are unpacked.
  llvm_tar=$(ls "$src"/llvm-toolchain-14_*.orig.tar.xz 2>/dev/null | head -n 1)
  [ -n "$llvm_tar" ] || fail "no llvm-toolchain-14 source tarball was fetched"
  top_dir=$(tar -tJf "$llvm_tar" | head -n 1 | cut -d/ -f1)
  step "unpacking llvm's runtimes" tar -xJf "$llvm_tar" -C "$src" "$top_dir/cmake" "$top_dir/llvm/cmake" \
    "$top_dir/llvm/utils/llvm-lit" "$top_dir/runtimes" "$top_dir/compiler-rt" "$top_dir/libunwind" "$top_dir/libcxxabi" "$top_dir/libcxx"
  llvm_src=$src/$top_dir

  # mingw-w64: headers, then the CRT for ARM64 only, UCRT as the default C runtime. The CRT is built
  # with -g, as Debian builds it: without debug information its import libraries' objects are the same.
  sysroot=$new/$target
  step "mingw-w64 headers" bash -c "mkdir -p '$work/headers' && cd '$work/headers' &&
    '$src/mingw-w64/mingw-w64-headers/configure' --host=$target --prefix='$sysroot' --enable-sdk=all \
      --with-default-msvcrt=ucrt --with-default-win32-winnt=0x601 && make install"
  step "mingw-w64 CRT" bash -c "mkdir -p '$work/crt' && cd '$work/crt' &&
    '$src/mingw-w64/mingw-w64-crt/configure' --host=$target --prefix='$sysroot' --disable-lib32 --disable-lib64 \
      --enable-libarm64 --with-default-msvcrt=ucrt CFLAGS='-O2 -g' CC=$target-clang CXX=$target-clang++ \
      AR=$target-ar RANLIB=$target-ranlib DLLTOOL=$target-dlltool && make -j$jobs && make install"

  # Nothing links before libunwind exists: every CMake project below is told its compilers work.
  cmake_common=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=ARM64
    -DCMAKE_C_COMPILER=$target-clang -DCMAKE_CXX_COMPILER=$target-clang++ -DCMAKE_AR="$new/bin/$target-ar"
    -DCMAKE_RANLIB="$new/bin/$target-ranlib" -DCMAKE_C_COMPILER_WORKS=TRUE -DCMAKE_CXX_COMPILER_WORKS=TRUE
    -DCMAKE_C_COMPILER_TARGET=$target -DCMAKE_CXX_COMPILER_TARGET=$target -DCMAKE_FIND_ROOT_PATH="$sysroot"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY)
  step "compiler-rt builtins" bash -c "cmake -S '$llvm_src/compiler-rt/lib/builtins' -B '$work/builtins' ${cmake_common[*]@Q} \
      -DCOMPILER_RT_DEFAULT_TARGET_ONLY=TRUE -DCOMPILER_RT_USE_BUILTINS_LIBRARY=TRUE -DCMAKE_INSTALL_PREFIX='$work/builtins-out' &&
    cmake --build '$work/builtins' -j$jobs && cmake --install '$work/builtins' &&
    cp \"\$(find '$work/builtins-out' -name 'libclang_rt.builtins-aarch64.a' | head -n 1)\" '$new/clang/lib/windows/'"

  # libunwind, libc++abi and libc++, static, with compiler-rt and libunwind beneath them; DIR gets
  # the libraries, and the headers go into the sysroot.
  runtimes() {
    local name=$1 libdir=$2 flags=$3
    step "libunwind, libc++abi and libc++${flags:+ ($flags)}" bash -c "cmake -S '$llvm_src/runtimes' -B '$work/$name' ${cmake_common[*]@Q} \
        -DLLVM_ENABLE_RUNTIMES='libunwind;libcxxabi;libcxx' -DLLVM_PATH='$llvm_src/llvm' -DCMAKE_INSTALL_PREFIX='$work/$name-out' \
        -DCMAKE_C_FLAGS='$flags' -DCMAKE_CXX_FLAGS='$flags' \
        -DLIBUNWIND_USE_COMPILER_RT=TRUE -DLIBUNWIND_ENABLE_SHARED=FALSE \
        -DLIBCXXABI_USE_COMPILER_RT=TRUE -DLIBCXXABI_USE_LLVM_UNWINDER=TRUE -DLIBCXXABI_ENABLE_SHARED=FALSE \
        -DLIBCXX_USE_COMPILER_RT=TRUE -DLIBCXX_ENABLE_SHARED=FALSE -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=TRUE \
        -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=FALSE -DLIBCXX_INCLUDE_TESTS=FALSE \
        -DLIBCXX_INCLUDE_BENCHMARKS=FALSE -DLIBCXXABI_INCLUDE_TESTS=FALSE -DLIBUNWIND_INCLUDE_TESTS=FALSE \
        -DLIBCXX_LIBDIR_SUFFIX= -DLIBCXXABI_LIBDIR_SUFFIX= -DLIBUNWIND_LIBDIR_SUFFIX= &&
      cmake --build '$work/$name' -j$jobs && cmake --install '$work/$name' &&
      mkdir -p '$libdir' && cp '$work/$name-out'/lib/libc++.a '$work/$name-out'/lib/libc++abi.a '$work/$name-out'/lib/libunwind.a '$libdir/' &&
      cp -r '$work/$name-out'/include/. '$sysroot/include/'"
  }
  runtimes cxx "$sysroot/lib" ""
  runtimes cxx-ansi-stdio "$sysroot/lib-ansi-stdio" "-D__USE_MINGW_ANSI_STDIO=1"

  # A program and a DLL with a resource link, in both flavours, before the toolchain is taken.
  smoke=$work/smoke
  mkdir -p "$smoke"
  printf '#include <windows.h>\n#include <cstdio>\n#include <string>\nint main() { std::string s = std::to_string(42); std::printf("%%s\\n", s.c_str()); return MessageBoxW(nullptr, L"", L"", 0) > 99; }\n' >"$smoke/main.cpp"
  printf '#include <windows.h>\n1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\nEND\n' >"$smoke/res.rc"
  step "checking a program and a resource" bash -c "cd '$smoke' && $target-windres res.rc -O coff -o res.o &&
    $target-clang++ -static -O2 main.cpp res.o -o main.exe &&
    $target-clang++ -static -O2 -D__USE_MINGW_ANSI_STDIO=1 -L'$sysroot/lib-ansi-stdio' main.cpp res.o -o main-ansi.exe &&
    $target-readobj --file-headers main.exe | grep -q 'IMAGE_FILE_MACHINE_ARM64'"

  touch "$new/.nn-ready"
  complete "$new" || fail "the new toolchain in $new lacks some of: ${essentials[*]}"
  mv "$new" "$dir" || fail "cannot move $new to $dir"
  rm -rf "$work"
}

nn_cache 9 "$dir.lock" arm64-toolchain "$dir" complete make_toolchain || exit 1
echo "$dir"
