# 32-bit x86 with Debian's cross compiler and the i386 multiarch libraries. The kernels we
# build on run 32-bit programs directly; where one does not, they run under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORIVN_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/multiarch-cross.cmake)
# float and double in SSE registers, as on x86-64: the x87 then does only what the x87 unit asks
# of it, and its run's control word (unmasked exceptions, 64-bit precision) never reaches the
# program's own arithmetic or the software unit's double estimates. No scalar-to-vector pass:
# it would carry the software unit's 64-bit words in SSE registers, each one stored in 32-bit
# halves and loaded back whole, which costs more than the 32-bit arithmetic it stands for.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mno-stv")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mno-stv")
execute_process(COMMAND /bin/sh -c "exec /usr/lib/i386-linux-gnu/ld-linux.so.2 --help"
                RESULT_VARIABLE QUORIVN_NATIVE_I386 OUTPUT_QUIET ERROR_QUIET)
if(NOT QUORIVN_NATIVE_I386 EQUAL 0)
    find_program(QUORIVN_QEMU qemu-i386 REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORIVN_QEMU})
endif()
