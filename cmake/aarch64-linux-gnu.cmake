# Cross-building for 64-bit ARM Linux with Debian's cross compiler and the
# arm64 libraries of a multiarch system (dpkg --add-architecture arm64).
# Tests run under qemu-user, which finds the arm64 loader and C library in
# /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# CMAKE_LIBRARY_ARCHITECTURE makes find_library and find_package look in the
# arm64 multiarch folders (/usr/lib/aarch64-linux-gnu) and not the host's;
# headers that are the same for every machine come from /usr/include.

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
