# Cross build for a Debian architecture with Debian's cross compiler and the
# target's libraries installed beside this machine's (multiarch: libqt6core6:arm64
# and the like, in /usr/lib/TRIPLET). Included by cmake/arm64.cmake and cmake/armhf.cmake,
# which name ORVANE_TRIPLET, ORVANE_DEB_ARCHITECTURE and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ORVANE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ORVANE_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ORVANE_TRIPLET})
set(ORVANE_DEB_ARCHITECTURE ${ORVANE_DEB_ARCHITECTURE} CACHE STRING "Debian architecture of the packages")
# Only the target's libraries and packages: this machine's are of another architecture.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ORVANE_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
# Qt's tools (moc, rcc) are this machine's: Debian's Qt for the target finds them here.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# A program built for the target runs here under qemu-user, its libraries from multiarch.
find_program(ORVANE_QEMU qemu-${ORVANE_QEMU_CPU})
if(ORVANE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_QEMU})
endif()
