# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu and the
# i386 multiarch -dev packages. x86-64 hosts run the programs natively.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(DEMO_CROSS_TRIPLET i686-linux-gnu)
set(DEMO_CROSS_MULTIARCH i386-linux-gnu)
set(DEMO_CROSS_PROCESSOR i686)
set(DEMO_CROSS_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
