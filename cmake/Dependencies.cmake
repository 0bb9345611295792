# Third-party code. Nothing of it lives in this tree: scripts/deps.sh fetches the pinned
# sources into a cache folder (QC_DEPS) and builds Crypto++ for MinGW there.

# GoogleTest, from the sources of Debian's googletest package, built with this build's compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QC_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)

if(QC_WINDOWS)
  if(NOT QC_DEPS OR NOT EXISTS ${QC_DEPS}/cryptopp/lib/libcryptopp.a)
    message(FATAL_ERROR "QC_DEPS must name the folder filled by scripts/deps.sh (got '${QC_DEPS}')")
  endif()
  add_library(qc_cryptopp STATIC IMPORTED GLOBAL)
  set_target_properties(qc_cryptopp PROPERTIES
    IMPORTED_LOCATION ${QC_DEPS}/cryptopp/lib/libcryptopp.a
    INTERFACE_INCLUDE_DIRECTORIES ${QC_DEPS}/cryptopp/include
    INTERFACE_LINK_LIBRARIES "bcrypt;advapi32")

  set(QC_WORDLIST_DIR ${QC_DEPS}/wordlist)
else()
  # Native build of the pure modules: Debian's own packages of the same libraries.
  find_path(QC_CRYPTOPP_INCLUDE cryptopp/cryptlib.h REQUIRED)
  find_library(QC_CRYPTOPP_LIB NAMES cryptopp crypto++ REQUIRED)
  add_library(qc_cryptopp INTERFACE)
  target_include_directories(qc_cryptopp SYSTEM INTERFACE ${QC_CRYPTOPP_INCLUDE})
  target_link_libraries(qc_cryptopp INTERFACE ${QC_CRYPTOPP_LIB})
endif()

# Argon2. The Windows build compiles it from the pinned sources in QC_DEPS; the native build
# links Debian's libargon2 unless QC_ARGON2_FROM_SOURCE asks for the same build as Windows
# (the per-CPU block mixing is several times faster than Debian's portable build; the
# reader's benchmark uses it).
option(QC_ARGON2_FROM_SOURCE "Native build: Argon2 from the sources in QC_DEPS, as in the Windows build" OFF)
if(QC_WINDOWS OR QC_ARGON2_FROM_SOURCE)
  if(NOT EXISTS ${QC_DEPS}/argon2/src/opt.c)
    message(FATAL_ERROR "QC_DEPS must name the folder filled by scripts/deps.sh (got '${QC_DEPS}')")
  endif()
  # Argon2 reference implementation, static, with threads. Its block mixing (opt.c) is
  # compiled three times - SSE2 baseline, AVX2, AVX-512F - with fill_segment renamed per
  # build; src/crypto/argon2_dispatch.c provides fill_segment and picks a build by CPUID
  # on first use. The sources in the cache are used as they are.
  set(_a2 ${QC_DEPS}/argon2)
  set(_a2_paths sse2 avx2 avx512)
  set(_a2_flags_sse2 "")
  # Win64 only aligns the stack to 16 bytes and GCC does not realign it for 32- and
  # 64-byte spills, so the assembler turns aligned vector moves into unaligned ones.
  set(_a2_flags_avx2 -mavx2)
  set(_a2_flags_avx512 -mavx512f -mavx2)
  if(QC_WINDOWS)
    list(APPEND _a2_flags_avx2 -Wa,-muse-unaligned-vector-move)
    list(APPEND _a2_flags_avx512 -Wa,-muse-unaligned-vector-move)
  endif()
  set(_a2_objects "")
  foreach(_path IN LISTS _a2_paths)
    add_library(qc_argon2_fill_${_path} OBJECT ${_a2}/src/opt.c)
    target_include_directories(qc_argon2_fill_${_path} SYSTEM PRIVATE ${_a2}/include ${_a2}/src)
    target_compile_options(qc_argon2_fill_${_path} PRIVATE -O3 -w ${_a2_flags_${_path}})
    target_compile_definitions(qc_argon2_fill_${_path} PRIVATE
      fill_segment=qc_argon2_fill_segment_${_path})
    list(APPEND _a2_objects $<TARGET_OBJECTS:qc_argon2_fill_${_path}>)
  endforeach()
  add_library(qc_argon2 STATIC
    ${_a2}/src/argon2.c ${_a2}/src/core.c ${_a2}/src/encoding.c ${_a2}/src/thread.c
    ${_a2}/src/blake2/blake2b.c ${PROJECT_SOURCE_DIR}/src/crypto/argon2_dispatch.c
    ${_a2_objects})
  target_include_directories(qc_argon2 SYSTEM PUBLIC ${_a2}/include
    PRIVATE ${_a2}/src ${PROJECT_SOURCE_DIR}/src/crypto)
  # Threads stay on (ARGON2_NO_THREADS must stay undefined, any value turns them off):
  # every lane gets its own thread.
  target_compile_options(qc_argon2 PRIVATE -O3 -w)

  if(NOT QC_WINDOWS)
    target_link_libraries(qc_argon2 PUBLIC pthread)
  endif()
else()
  find_library(QC_ARGON2_LIB NAMES argon2 REQUIRED)
  add_library(qc_argon2 INTERFACE)
  target_link_libraries(qc_argon2 INTERFACE ${QC_ARGON2_LIB} pthread)
endif()
