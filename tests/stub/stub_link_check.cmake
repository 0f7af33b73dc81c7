# The static Linux stub's size and link: fails when pakrun32.exe is above its
# bound, is not static, or when one of the run-time symbols it defines itself
# to stay small no longer resolves to its own object (a library update could
# then drop the saving silently).
#
#   cmake -DSTUB=pakrun32.exe -DMAP=pakrun32.map -DREADELF=readelf
#         -DBOUND=1048576 -DSYMBOLS="a|a-demangled;b" -P stub_link_check.cmake
#
# SYMBOLS lists the replaced symbols; "|" separates the spellings of one
# symbol (mangled and demangled: the linker may write either into the map).
cmake_minimum_required(VERSION 3.20)

foreach(var STUB MAP READELF BOUND)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "stub_link_check: ${var} is not set")
  endif()
endforeach()

set(problems "")

# Size.
file(SIZE "${STUB}" size)
if(size GREATER BOUND)
  math(EXPR over "${size} - ${BOUND}")
  list(APPEND problems
       "${STUB} is ${size} bytes, ${over} bytes above its bound of ${BOUND}")
else()
  math(EXPR spare "${BOUND} - ${size}")
  message(STATUS "${STUB}: ${size} bytes, ${spare} bytes below the bound of ${BOUND}")
endif()

# Static: no program interpreter and no dynamic section (a static PIE would
# have one, with no libraries needed; the stub is linked without PIE).
execute_process(COMMAND "${READELF}" -lW "${STUB}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  list(APPEND problems "readelf cannot read ${STUB}")
elseif(headers MATCHES "INTERP" OR headers MATCHES "DYNAMIC")
  execute_process(COMMAND "${READELF}" -dW "${STUB}" OUTPUT_VARIABLE dynamic)
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
  list(APPEND problems "${STUB} is not static (dynamic section or interpreter; ${needed})")
endif()

# Each replaced symbol: defined in the memory map of the link by one of the
# stub's own objects (…/pakrun32.dir/app/…). The map lists every input section
# kept in the output with the object it came from, and under it the global
# symbols it defines; a section of ours that nothing references is dropped by
# --gc-sections and then not listed.
if(NOT EXISTS "${MAP}")
  list(APPEND problems "no link map ${MAP}")
else()
  file(STRINGS "${MAP}" lines)
  set(inMemoryMap FALSE)
  set(object "")
  foreach(line IN LISTS lines)
    if(NOT inMemoryMap)
      if(line MATCHES "^Linker script and memory map")
        set(inMemoryMap TRUE)
      endif()
      continue()
    endif()
    # An input section: [name] address size object.
    if(line MATCHES "^ [^ ]* *0x[0-9a-f]+ +0x[0-9a-f]+ (.+)$")
      set(object "${CMAKE_MATCH_1}")
    # A symbol of the section above: address name.
    elseif(line MATCHES "^ +0x[0-9a-f]+ +([^ ].*)$")
      set(name "${CMAKE_MATCH_1}")
      set(index 0)
      foreach(entry IN LISTS SYMBOLS)
        string(REPLACE "|" ";" spellings "${entry}")
        if(name IN_LIST spellings)
          set(from_${index} "${object}")
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
    endif()
  endforeach()
  set(index 0)
  foreach(entry IN LISTS SYMBOLS)
    string(REPLACE "|" ";" spellings "${entry}")
    list(GET spellings 0 shown)
    if(NOT DEFINED from_${index})
      list(APPEND problems
           "${shown} is not in the stub's link: nothing calls the replacement any more")
    elseif(NOT from_${index} MATCHES "pakrun32\\.dir/app/")
      list(APPEND problems "${shown} comes from ${from_${index}}, not from the stub's own object")
    else()
      message(STATUS "${shown}: ${from_${index}}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endif()

if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "stub_link_check:\n  ${text}")
endif()
