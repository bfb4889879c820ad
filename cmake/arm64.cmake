# 64-bit ARM (a Raspberry Pi 3, 4 or 5 on a 64-bit system): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVANE_TRIPLET aarch64-linux-gnu)
set(ORVANE_DEB_ARCHITECTURE arm64)
set(ORVANE_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
