# Writes the installed copy of a public header: IN as it stands, with its
# includes of the project's own headers ("host/...", "machine/...",
# "driver/...", paths from the project's root) written as <vga13/...>, so
# that the installed headers need only PREFIX/include on the include path
# and a program's own machine/cpu.h or host/host.h cannot stand in for them.
# Usage: cmake -DIN=header -DOUT=copy -P installed_header.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "#include \"((host|machine|driver)/[^\"]+)\"" "#include <vga13/\\1>" text "${text}")
if(text MATCHES "#include \"")
  string(REGEX MATCH "#include \"[^\"]*\"" left "${text}")
  message(FATAL_ERROR "${IN}: ${left} is not a public header's path")
endif()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
