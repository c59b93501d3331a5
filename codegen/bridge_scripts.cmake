# The page bridge's scripts: plain JavaScript beside the bridge, compiled in as string constants.
set(bridge_js_dir ${PROJECT_SOURCE_DIR}/src/framework/bridge/js)
set(bridge_scripts_out ${FERROWAY_GEN_DIR}/config/bridge_scripts.cpp)
add_custom_command(
  OUTPUT ${bridge_scripts_out}
  COMMAND ${CMAKE_COMMAND} -DOUT=${bridge_scripts_out}
          -DINCLUDES=framework/bridge/scripts.h -DNAMESPACE=ferroway::framework::bridge
          "-DSCRIPTS=kPageApiScript=${bridge_js_dir}/page_api.js,kTransportScript=${bridge_js_dir}/transport.js"
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake
  DEPENDS ${bridge_js_dir}/page_api.js ${bridge_js_dir}/transport.js ${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake
  COMMENT "Embedding the page bridge's scripts"
  VERBATIM)
add_custom_target(ferroway_bridge_scripts DEPENDS ${bridge_scripts_out})
list(APPEND FERROWAY_GENERATED_CONFIG_SOURCES ${bridge_scripts_out})
list(APPEND FERROWAY_GENERATED_CONFIG_DEPENDS ferroway_bridge_scripts)
