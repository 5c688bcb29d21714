# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu and
# the arm64 multiarch -dev packages; programs run under qemu-aarch64-static.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(DEMO_CROSS_TRIPLET aarch64-linux-gnu)
set(DEMO_CROSS_MULTIARCH aarch64-linux-gnu)
set(DEMO_CROSS_PROCESSOR aarch64)
set(DEMO_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
