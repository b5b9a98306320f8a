# Writes the C++ source of a payload table: cmake -DOUTPUT=<file.cpp> -DCOUNT=<n> [-DFORMAT=elf|coff]
#   -DNAME_<i>=<name in the runtime folder> -DFILE_<i>=<file to carry> -DEXECUTABLE_<i>=0|1 -P this
# FORMAT is the object format of the target: elf (Linux, the default) or coff (Windows).
# Each file is pulled into the object's read-only data by the assembler (.incbin), unchanged and
# uncompressed; the table points into that data. The assembler re-checks every size, so a file
# that changed after this script ran fails the build instead of shipping a wrong table: the first
# .org cannot move back over a file that grew, the second cannot move back over the zeros the first
# padded a file that shrank with. Unlike an .if on the two labels, this holds in clang's
# integrated assembler too, which settles label distances only after parsing.
cmake_minimum_required(VERSION 3.25)

foreach(required OUTPUT COUNT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "generate_payload.cmake: ${required} is not set")
  endif()
endforeach()

if(NOT DEFINED FORMAT)
  set(FORMAT elf)
endif()
if(FORMAT STREQUAL "elf")
  set(section ".pushsection .rodata.kestrel_payload,\\\"a\\\",%progbits")
  set(section_end ".popsection")
elseif(FORMAT STREQUAL "coff")
  # COFF knows no symbol types, sizes or visibility, and its assembler no section stack: the
  # compiler puts this block first, in .text, and so it ends in .text again. "dr": read-only data.
  set(section ".section .rdata$kestrel_payload,\\\"dr\\\"")
  set(section_end ".text")
else()
  message(FATAL_ERROR "generate_payload.cmake: FORMAT must be elf or coff, not ${FORMAT}")
endif()

set(blobs "")
set(declarations "")
set(entries "")
math(EXPR last "${COUNT} - 1")
foreach(i RANGE ${last})
  set(name "${NAME_${i}}")
  set(file "${FILE_${i}}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "payload entry ${name}: ${file} is not a file")
  endif()
  # Names stay inside the runtime folder: top level or directly under licenses/.
  if(NOT name MATCHES "^(licenses/)?[A-Za-z0-9._+-]+$" OR name MATCHES "(^|/)\\.\\.?$")
    message(FATAL_ERROR "payload entry name not allowed: ${name}")
  endif()
  file(SIZE "${file}" size)
  # The path goes into an assembler string inside a C++ string literal.
  string(REPLACE "\\" "\\\\\\\\" quoted "${file}")
  string(REPLACE "\"" "\\\\\\\"" quoted "${quoted}")
  set(symbol "kestrel_payload_${i}")
  string(APPEND blobs "    \".balign 64\\n\"\n")
  if(FORMAT STREQUAL "elf")
    string(APPEND blobs
      "    \".hidden ${symbol}\\n\"\n"
      "    \".globl ${symbol}\\n\"\n"
      "    \".type ${symbol}, %object\\n\"\n")
  else()
    string(APPEND blobs "    \".globl ${symbol}\\n\"\n")
  endif()
  string(APPEND blobs
    "    \"${symbol}:\\n\"\n"
    "    \".incbin \\\"${quoted}\\\"\\n\"\n"
    "    \"${symbol}_end:\\n\"\n")
  if(FORMAT STREQUAL "elf")
    string(APPEND blobs "    \".size ${symbol}, ${symbol}_end - ${symbol}\\n\"\n")
  endif()
  string(APPEND blobs
    "    \"/* ${name} changed after the payload table was generated if one of these fails */\\n\"\n"
    "    \".org ${symbol} + ${size}\\n\"\n"
    "    \".org ${symbol}_end\\n\"\n")
  string(APPEND declarations "extern \"C\" const unsigned char ${symbol}[];\n")
  if(EXECUTABLE_${i})
    set(executable true)
  else()
    set(executable false)
  endif()
  string(APPEND entries "    {\"${name}\", {${symbol}, ${size}u}, ${executable}},\n")
endforeach()

file(WRITE "${OUTPUT}"
  "// Generated at build time by launcher/cmake/generate_payload.cmake. Do not edit.\n"
  "#include \"payload.h\"\n\n"
  "__asm__(\n"
  "    \"${section}\\n\"\n"
  "${blobs}"
  "    \"${section_end}\\n\");\n\n"
  "${declarations}\n"
  "namespace kestrel::launcher {\n\n"
  "namespace {\n"
  "constexpr PayloadEntry kTable[] = {\n"
  "${entries}"
  "};\n"
  "}  // namespace\n\n"
  "std::span<const PayloadEntry> payload_table() { return kTable; }\n\n"
  "}  // namespace kestrel::launcher\n")
