# Every self-extractor carries the stub, so the code linked into it is built
# for size wherever time is not spent: the platform layer, the restore
# engine's record handling, the stub's own code, the trailer reader and the
# helpers of common/ that run a few times a run. The block decoder, the
# CRC-32, the cipher and the buffered file keep their speed (-O3 in a Release
# build): the restore spends its time there and in the system's calls.
# "For size" is -Oz where the compiler has it (GCC 12, clang): -Os with the
# shorter instruction forms, 1.5 KB (32-bit) and 2.5 KB (64-bit) off the
# Windows stub; -Os elsewhere.
#
#   telbrix_build_for_size(TARGET)                    the whole target
#   telbrix_build_for_size(TARGET SOURCES file...)    these sources of it only
#
# Sources are named relative to the calling folder (source file properties
# belong to the folder that sets them).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Oz TELBRIX_HAS_OZ)
if(TELBRIX_HAS_OZ)
  set(TELBRIX_SIZE_FLAG -Oz)
else()
  set(TELBRIX_SIZE_FLAG -Os)
endif()

function(telbrix_build_for_size target)
  cmake_parse_arguments(arg "" "" "SOURCES" ${ARGN})
  if(arg_SOURCES)
    set_source_files_properties(${arg_SOURCES} PROPERTIES COMPILE_OPTIONS ${TELBRIX_SIZE_FLAG})
  else()
    target_compile_options(${target} PRIVATE ${TELBRIX_SIZE_FLAG})
  endif()
endfunction()
