# Writes OUT: a C++ source defining one string constant per script of SCRIPTS (a list of
# "name=path" pairs) in NAMESPACE, after including each header of INCLUDES (comma-separated), so the
# page scripts (the bridge's, the desktop services') stay plain JavaScript beside their code. Run with
# cmake -P.
set(text "// Generated from page scripts; do not edit.\n")
string(REPLACE "," ";" headers "${INCLUDES}")
foreach(header ${headers})
  string(APPEND text "#include \"${header}\"\n")
endforeach()
string(APPEND text "\nnamespace ${NAMESPACE} {\n")
string(REPLACE "," ";" pairs "${SCRIPTS}")
foreach(pair ${pairs})
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
  file(READ ${path} body)
  if(body MATCHES "\\)fwjs\"")
    message(FATAL_ERROR "${path} contains the raw-string delimiter")
  endif()
  string(APPEND text "extern const char ${name}[] = R\"fwjs(${body})fwjs\";\n")
endforeach()
string(APPEND text "}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
