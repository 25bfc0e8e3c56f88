# Writes what the vga13 tool says of its own commands: the manual page
# (KIND man: TEMPLATE with @COMMANDS@ replaced by `TOOL manual man`, and
# @VERSION@, @DATADIR@, @DOCDIR@ by the values given) or the bash completion
# (KIND bash: `TOOL manual bash` as it stands) into OUT, replaced only when
# written whole.
# Usage: cmake -DTOOL=vga13 -DKIND=man|bash -DOUT=file [-DTEMPLATE=... -DVERSION=...
#        -DDATADIR=... -DDOCDIR=...] -P manual.cmake
execute_process(COMMAND ${TOOL} manual ${KIND} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} manual ${KIND} failed (${status})")
endif()
if(KIND STREQUAL "man")
  set(COMMANDS "${text}")
  string(REGEX REPLACE "\n$" "" COMMANDS "${COMMANDS}")
  configure_file(${TEMPLATE} ${OUT}.tmp @ONLY)
else()
  file(WRITE ${OUT}.tmp "${text}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
