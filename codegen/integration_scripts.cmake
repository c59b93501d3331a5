# The desktop services' page scripts: plain JavaScript beside each service, compiled in as string
# constants.
set(integration_dir ${PROJECT_SOURCE_DIR}/src/integration)
set(integration_scripts_out ${FERROWAY_GEN_DIR}/config/integration_scripts.cpp)
set(integration_scripts
    kNotificationPageScript=${integration_dir}/notification/notification.js
    kExternalLinkClickScript=${integration_dir}/opener/click.js)
set(integration_script_files ${integration_dir}/notification/notification.js ${integration_dir}/opener/click.js)
string(REPLACE ";" "," integration_scripts_arg "${integration_scripts}")
add_custom_command(
  OUTPUT ${integration_scripts_out}
  COMMAND ${CMAKE_COMMAND} -DOUT=${integration_scripts_out}
          "-DINCLUDES=integration/notification/notification_script.h,integration/opener/click_script.h"
          -DNAMESPACE=ferroway::integration
          "-DSCRIPTS=${integration_scripts_arg}"
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake
  DEPENDS ${integration_script_files} ${PROJECT_SOURCE_DIR}/cmake/embed_scripts.cmake
  COMMENT "Embedding the desktop services' page scripts"
  VERBATIM)
add_custom_target(ferroway_integration_scripts DEPENDS ${integration_scripts_out})
list(APPEND FERROWAY_GENERATED_CONFIG_SOURCES ${integration_scripts_out})
list(APPEND FERROWAY_GENERATED_CONFIG_DEPENDS ferroway_integration_scripts)
