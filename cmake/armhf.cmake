# 32-bit ARM with hardware floating point (Raspberry Pi OS's 32-bit system): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ORVANE_TRIPLET arm-linux-gnueabihf)
set(ORVANE_DEB_ARCHITECTURE armhf)
set(ORVANE_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
# GCC 12 on 32-bit targets: a note that 64-bit pairs are passed as GCC 7.1 began
# to (the whole program is built with one compiler), and -Wrestrict reports
# inside libstdc++'s string concatenation that are GCC's bug 105651.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi -Wno-restrict")
