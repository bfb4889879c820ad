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
# A 64-bit time_t, as Debian 13 has everywhere: Debian 12's armhf keeps a
# 32-bit one, which ends in January 2038, while a board logs for years. No
# library the programs link passes a time_t or a struct with one (Qt's,
# Paho's and the OpenSSL calls made here take none); glibc gives both sizes.
string(APPEND CMAKE_CXX_FLAGS_INIT " -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
