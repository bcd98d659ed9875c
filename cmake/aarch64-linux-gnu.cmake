# 64-bit ARM with Debian's cross compiler and the arm64 multiarch libraries; its programs run
# under qemu-aarch64, so that ctest runs the same tests as on the build machine. The multiarch
# packages put the arm64 loader and libraries where the programs look for them, so qemu needs
# no other root (the cross compiler's own copy of the C library, under /usr/<triplet>, is not
# the same release and must not be mixed in).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUORIVN_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/multiarch-cross.cmake)
find_program(QUORIVN_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORIVN_QEMU})
