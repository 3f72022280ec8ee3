# cmake -DDIR=<docs> -DOUT=<file> -P embed_docs.cmake: writes the built-in
# window documents as one C++ source, a raw string per window kind in the
# order of the kinds' codes; a kind without its file gets "".
set(names highscore achievements statistics update friends register login message keyboard)
set(text "// Made from wintk/docs/*.txt at build time.\n#include <string_view>\n\nnamespace wintk {\n\n")
string(APPEND text "std::string_view builtin_document_text(int kind) {\n  switch (kind) {\n")
set(code 0)
foreach(name IN LISTS names)
  if(EXISTS "${DIR}/${name}.txt")
    file(READ "${DIR}/${name}.txt" body)
    string(APPEND text "    case ${code}:\n      return R\"wintkdoc(${body})wintkdoc\";\n")
  endif()
  math(EXPR code "${code} + 1")
endforeach()
string(APPEND text "    default:\n      return {};\n  }\n}\n\n}  // namespace wintk\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
