# Cross build for 32-bit x86 with Debian's cross compiler
# (g++-i686-linux-gnu). The programs are linked statically and run under
# qemu-user (qemu-i386), so no foreign shared libraries are needed. The
# top-level CMakeLists.txt selects SSE2 arithmetic for this processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)

# Headers and libraries come from the target's tree only; programs run
# during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks at the target's package files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i686-linux-gnu/pkgconfig:/usr/i686-linux-gnu/lib/pkgconfig")
