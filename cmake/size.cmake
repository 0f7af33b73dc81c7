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

# Link-time optimisation of the Windows stub. GNU ld's PE link scripts keep
# every unwind entry (.pdata/.xdata, .eh_frame), and each one refers to its
# function, so --gc-sections removes no function of an object that is linked
# at all. Linked with -flto, the compiler sees the whole stub at once and
# emits only the functions reached from its entry points, inlines across the
# libraries and folds identical functions (-fipa-icf): 71 KB (64-bit) and
# 76 KB (32-bit) less. Each source keeps the optimisation level it was
# compiled with (the speed-critical codecs -O3, the rest for size).
#
# The stub's libraries are compiled with both the compiler's intermediate
# form and machine code (fat objects): the stub links the first, every other
# program (the generator, the tool, the tests) the second, at the speed of an
# ordinary link. GCC 12's link-time optimiser for mingw-w64 stops with an
# internal error in its dead-store pass when the program is split into
# partitions; in one partition it does not, and for the stub that costs
# nothing measurable (about 30 s of link).
#
#   telbrix_stub_library(TARGET)   a library the stub links
#   telbrix_stub_program(TARGET)   the stub itself
option(TELBRIX_STUB_LTO "Link the stub with link-time optimisation (Windows)" ${WIN32})
if(TELBRIX_SANITIZE OR TELBRIX_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TELBRIX_STUB_LTO OFF)
endif()
if(TELBRIX_STUB_LTO)
  # Every program links without it unless it asks: GCC would otherwise
  # optimise any link that sees the intermediate form.
  set(lto_link $<BOOL:$<TARGET_PROPERTY:TELBRIX_LTO_LINK>>)
  add_link_options($<${lto_link}:-flto> $<${lto_link}:-flto-partition=one> $<$<NOT:${lto_link}>:-fno-lto>)
endif()

function(telbrix_stub_library target)
  if(TELBRIX_STUB_LTO)
    target_compile_options(${target} PRIVATE -flto -ffat-lto-objects)
  endif()
endfunction()

function(telbrix_stub_program target)
  if(TELBRIX_STUB_LTO)
    # Its own sources too: GNU ld for PE reports a function that both an
    # intermediate-form object and a machine-code object define as a
    # template or inline function as defined twice.
    target_compile_options(${target} PRIVATE -flto)
    set_target_properties(${target} PROPERTIES TELBRIX_LTO_LINK ON)
  endif()
endfunction()
