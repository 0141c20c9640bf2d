# Writes a header that holds the text of each input file as a std::string_view constant.
# Runs as a script: cmake -DOUTPUT=<header> -DNAMESPACE=<ns> -DINPUTS="name=file;..." -P EmbedText.cmake
set(content "#pragma once\n// Generated at build time from the files named below; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(entry ${INPUTS})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(file "${CMAKE_MATCH_2}")
  file(READ "${file}" text)
  get_filename_component(file_name "${file}" NAME)
  string(APPEND content "// ${file_name}\ninline constexpr std::string_view ${name} = R\"lomis_embed(${text})lomis_embed\";\n")
endforeach()
string(APPEND content "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
