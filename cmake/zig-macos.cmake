# Cross-build the POSIX program for macOS with Zig's C++ compiler, which
# carries macOS's C and C++ headers and a Mach-O linker (scripts/macos
# installs Zig 0.11.0 and runs this):
#
#	cmake -S . -B build-macos/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake \
#	    -DNAMECASE_ZIG=/path/to/zig -DNAMECASE_MACOS_ARCH=arm64
#	cmake --build build-macos/arm64
#
# NAMECASE_MACOS_ARCH is x86_64 or arm64 (Apple's names; Zig says aarch64).
# CMake wants one program for each tool, so small scripts in the build
# tree run `zig c++ -target ...`, `zig cc`, `zig ar` and `zig ranlib`.
# Zig links libc++ into the program statically: it needs only macOS's
# libSystem.  Its linker signs arm64 programs ad hoc, as Apple Silicon
# requires; nothing may change the program after that (no strip).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NAMECASE_ZIG NAMECASE_MACOS_ARCH)
if(NOT NAMECASE_ZIG)
  message(FATAL_ERROR "zig-macos.cmake: set NAMECASE_ZIG to the zig program")
endif()
if(NAMECASE_MACOS_ARCH STREQUAL "x86_64")
  set(zigtarget x86_64-macos)
elseif(NAMECASE_MACOS_ARCH STREQUAL "arm64")
  set(zigtarget aarch64-macos)
else()
  message(FATAL_ERROR "zig-macos.cmake: NAMECASE_MACOS_ARCH is x86_64 or arm64, not \"${NAMECASE_MACOS_ARCH}\"")
endif()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${NAMECASE_MACOS_ARCH})

# CMake passes -Wl,-v while it learns about the compiler, an option that
# Zig's linker refuses: the compilers leave it out.
set(zigwrap ${CMAKE_BINARY_DIR}/zig-${zigtarget})
set(drop "for a do\n\tshift\n\t[ \"$a\" = -Wl,-v ] || set -- \"$@\" \"$a\"\ndone\n")
file(WRITE ${zigwrap}/new/c++ "#!/bin/sh\n${drop}exec \"${NAMECASE_ZIG}\" c++ -target ${zigtarget} \"$@\"\n")
file(WRITE ${zigwrap}/new/cc "#!/bin/sh\n${drop}exec \"${NAMECASE_ZIG}\" cc -target ${zigtarget} \"$@\"\n")
file(WRITE ${zigwrap}/new/ar "#!/bin/sh\nexec \"${NAMECASE_ZIG}\" ar \"$@\"\n")
file(WRITE ${zigwrap}/new/ranlib "#!/bin/sh\nexec \"${NAMECASE_ZIG}\" ranlib \"$@\"\n")
# CMake wants install_name_tool for macOS, which Zig lacks; it rewrites
# the names of shared libraries, and this build makes none: one that
# asks for it fails.
file(WRITE ${zigwrap}/new/install_name_tool
  "#!/bin/sh\necho \"install_name_tool $*: not in this cross-build (Zig has none)\" >&2\nexit 1\n")
file(COPY ${zigwrap}/new/c++ ${zigwrap}/new/cc ${zigwrap}/new/ar ${zigwrap}/new/ranlib ${zigwrap}/new/install_name_tool
  DESTINATION ${zigwrap}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CXX_COMPILER ${zigwrap}/c++)
set(CMAKE_C_COMPILER ${zigwrap}/cc)
set(CMAKE_AR ${zigwrap}/ar CACHE FILEPATH "zig ar")
set(CMAKE_RANLIB ${zigwrap}/ranlib CACHE FILEPATH "zig ranlib")
set(CMAKE_INSTALL_NAME_TOOL ${zigwrap}/install_name_tool CACHE FILEPATH "none")

# Nothing of this machine's own: no libraries, headers or packages.
set(CMAKE_FIND_ROOT_PATH ${zigwrap})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
