# What the cross builds share: Debian's <triplet>-gcc, and libraries and pkg-config files from
# the multiarch folders of the target (dpkg --add-architecture, then the :arch packages).
set(CMAKE_C_COMPILER ${QUORIVN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORIVN_TRIPLET}-g++)
set(QUORIVN_MULTIARCH ${QUORIVN_TRIPLET})
if(QUORIVN_TRIPLET STREQUAL "i686-linux-gnu")
    set(QUORIVN_MULTIARCH i386-linux-gnu)
endif()
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/lib/${QUORIVN_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_LIBRARY_ARCHITECTURE ${QUORIVN_MULTIARCH})
set(CMAKE_FIND_ROOT_PATH /usr/${QUORIVN_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
