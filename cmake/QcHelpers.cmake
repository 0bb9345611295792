# Small helpers shared by the area folders.

# Reproducible output: the bytes may depend on the sources and the toolchain, never on where
# the tree, the build folder or the dependency cache lie. Every path the compiler would write
# (__FILE__, debug information) is made relative; the build folder's mapping comes last so it
# wins for a build folder inside the tree.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
if(QC_DEPS)
  add_compile_options(-ffile-prefix-map=${QC_DEPS}=deps)
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
# Static libraries without member times, owners or modes (Debian's ar does this by default;
# said here so that it does not rest on a default).
foreach(_lang C CXX)
  set(CMAKE_${_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

if(WIN32)
  set(QC_WINDOWS ON)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # Everything static: the product may import only DLLs that ship with Windows.
  set(QC_STATIC_LINK -static -static-libgcc -static-libstdc++)
  # No link time in the PE header (it stays 0): the same commit links to the same bytes at any
  # hour. The header's checksum is still computed, from the bytes alone.
  add_link_options(-Wl,--no-insert-timestamp)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
else()
  set(QC_WINDOWS OFF)
  add_compile_options(-Wall -Wextra)
  if(QC_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# qc_gtest(<name> SOURCES ... LIBS ...)
# A GoogleTest program, run by CTest (under Wine in the Windows build).
function(qc_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  if(QC_WINDOWS)
    target_link_options(${name} PRIVATE ${QC_STATIC_LINK})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# qc_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target in the native clang build.
function(qc_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(QC_WINDOWS OR NOT QC_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
