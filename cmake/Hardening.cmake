# The hardening every shipped program is built with, on both platforms: stack protection, the
# checked variants of the C library's buffer functions, and on Linux position-independent
# executables with read-only relocations bound at start; on Windows address-space layout
# randomisation (high entropy) and no execution from data pages. CI checks the programs
# (scripts/hardening-check.sh).
#
# _FORTIFY_SOURCE works only with optimisation (glibc warns, and the warning stops a -Werror build,
# at -O0): not for Debug. Nor under the sanitizers or for fuzzing, whose own checks of the same calls
# it would bypass, nor when the flags given already set it (the Debian package's dpkg-buildflags).
option(VEK_HARDEN "Build with stack protection, _FORTIFY_SOURCE, PIE/RELRO or ASLR/DEP" ON)
if(NOT VEK_HARDEN)
  return()
endif()

add_compile_options(-fstack-protector-strong)
set(_vek_given_flags "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS_INIT}")
if(NOT _vek_given_flags MATCHES "_FORTIFY_SOURCE|-fsanitize" AND NOT VEK_BUILD_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

if(WIN32)
  # mingw-w64's stack protector and fortified functions live in libssp; gcc links it (statically,
  # with -static) when it sees the flag at the link.
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
