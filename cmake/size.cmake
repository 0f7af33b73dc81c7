# Every self-extractor carries the stub, so the code linked into it is built
# for size (-Os) wherever time is not spent: the platform layer, the restore
# engine's record handling, the stub's own code, the trailer reader and the
# helpers of common/ that run a few times a run. The block decoder, the
# CRC-32, the cipher and the buffered file keep their speed (-O3 in a Release
# build): the restore spends its time there and in the system's calls.
#
#   telbrix_build_for_size(TARGET)                    the whole target
#   telbrix_build_for_size(TARGET SOURCES file...)    these sources of it only
#
# Sources are named relative to the calling folder (source file properties
# belong to the folder that sets them).
function(telbrix_build_for_size target)
  cmake_parse_arguments(arg "" "" "SOURCES" ${ARGN})
  if(arg_SOURCES)
    set_source_files_properties(${arg_SOURCES} PROPERTIES COMPILE_OPTIONS -Os)
  else()
    target_compile_options(${target} PRIVATE -Os)
  endif()
endfunction()
