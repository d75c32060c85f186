# Checks with objdump that a DLL exports every ordinal its users import, and
# no names. Run as:
#   cmake -DOBJDUMP=... -DDLL=... -DORDINALS="1;2" -DNAMES=<regex> -P check_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
foreach(ordinal ${ORDINALS})
  if(NOT dump MATCHES "\\+base\\[ *${ordinal}\\] [0-9a-f]+ Export RVA")
    message(FATAL_ERROR "ordinal ${ordinal} is not exported")
  endif()
endforeach()
if(dump MATCHES "${NAMES}")
  message(FATAL_ERROR "names are exported: ${CMAKE_MATCH_0}")
endif()
message(STATUS "every ordinal exported, no names")
