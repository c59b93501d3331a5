# The page-command permission table: the capability resolved against the permission vocabulary (conf/),
# compiled into ferroway_config together with the vocabulary itself.
add_executable(gen_permissions ${CMAKE_CURRENT_SOURCE_DIR}/permissions/gen_permissions.cpp)
target_link_libraries(gen_permissions PRIVATE nlohmann_json::nlohmann_json)

file(GLOB permission_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/conf/permissions/*.json
     ${PROJECT_SOURCE_DIR}/conf/capabilities/*.json)
set(permission_table_cpp ${FERROWAY_GEN_DIR}/config/permission_table_data.cpp)
add_custom_command(
  OUTPUT ${permission_table_cpp}
  COMMAND gen_permissions ${PROJECT_SOURCE_DIR}/conf default ${permission_table_cpp}
  DEPENDS gen_permissions ${permission_inputs}
  COMMENT "Resolving the permission table")
add_custom_target(ferroway_permissions DEPENDS ${permission_table_cpp})
set_source_files_properties(${permission_table_cpp} PROPERTIES GENERATED TRUE)
list(APPEND FERROWAY_GENERATED_CONFIG_SOURCES ${permission_table_cpp})
list(APPEND FERROWAY_GENERATED_CONFIG_DEPENDS ferroway_permissions)
