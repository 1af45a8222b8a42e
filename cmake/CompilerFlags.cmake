# Every target links korvalen_flags, so warnings, hardening and sanitizers are set in one place.
add_library(korvalen_flags INTERFACE)

target_compile_options(korvalen_flags INTERFACE
  # The C++-only warnings are kept from C sources (generated protocol code), in their places.
  -Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast> -Wcast-align $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
  -Wnull-dereference -Wimplicit-fallthrough
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>
  -fstack-protector-strong)

if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(korvalen_flags INTERFACE _FORTIFY_SOURCE=2)
endif()
target_compile_definitions(korvalen_flags INTERFACE _GLIBCXX_ASSERTIONS)
if(MINGW)
  # The PE linker has no relro or bind-now; address randomisation (64-bit too) and a stack that
  # cannot run code are its counterparts. Stack protection and fortified calls need libssp, which
  # the driver links when it sees the flag. The assembler writes every aligned vector move as an
  # unaligned one: GCC keeps the 16-byte stack alignment of the Windows ABI but may spill 32- and
  # 64-byte registers with aligned moves there, which faults in the AVX2 and AVX-512 CRC paths.
  target_compile_options(korvalen_flags INTERFACE -Wa,-muse-unaligned-vector-move)
  # Optimised, MinGW's GCC 12 reports null dereferences and overlapping copies inside libstdc++'s
  # own headers (streambuf, vector, char_traits) that cannot happen; the Linux build, the same
  # compiler over the same shared sources, keeps both warnings.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(korvalen_flags INTERFACE -Wno-null-dereference -Wno-restrict)
  endif()
  target_link_options(korvalen_flags INTERFACE -fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat
                      -Wl,--high-entropy-va)
else()
  target_link_options(korvalen_flags INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()

if(KORVALEN_WERROR)
  target_compile_options(korvalen_flags INTERFACE -Werror)
endif()

if(KORVALEN_SANITIZE)
  set(KORVALEN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  target_compile_options(korvalen_flags INTERFACE ${KORVALEN_SANITIZER_FLAGS})
  target_link_options(korvalen_flags INTERFACE ${KORVALEN_SANITIZER_FLAGS})
endif()

if(KORVALEN_FUZZ_ONLY)
  # Coverage for libFuzzer in every library the fuzz targets link.
  target_compile_options(korvalen_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-omit-frame-pointer)
  target_link_options(korvalen_flags INTERFACE -fsanitize=address,undefined)
endif()
