# The local asset bundle: every file of dist/ Brotli-compressed into a blob pulled in by the assembler,
# a perfect-hash table over the keys, and the script hashes of the content security policy.
file(GLOB asset_codegen_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/*.cpp)
list(FILTER asset_codegen_srcs EXCLUDE REGEX "/main\\.cpp$")
# Tests and benchmarks compile the same sources into their own binaries (with their own flags, the
# sanitizers included) and take Base64 from ferroway_base there.
set_property(GLOBAL PROPERTY FERROWAY_ASSET_CODEGEN_SOURCES ${asset_codegen_srcs})

# The host tool is built without sanitizers, so it compiles the one file of src/base it needs itself
# rather than linking the (possibly sanitized) ferroway_base.
add_library(ferroway_asset_codegen STATIC ${asset_codegen_srcs} ${PROJECT_SOURCE_DIR}/src/base/base64.cpp)
target_include_directories(ferroway_asset_codegen PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ferroway_asset_codegen PUBLIC PkgConfig::BROTLI PkgConfig::SODIUM)

add_executable(ferroway-asset-codegen ${CMAKE_CURRENT_SOURCE_DIR}/assets/main.cpp)
target_link_libraries(ferroway-asset-codegen PRIVATE ferroway_asset_codegen)

# Usage: ferroway_asset_bundle(<target> <front-end dir> <out dir> <name> <accessor> <dependency files...>)
# Adds a target that writes <out dir>/<name>.{cpp,S,bin}; the caller compiles the .cpp and the .S.
function(ferroway_asset_bundle target front_end out_dir name accessor)
  set(outputs ${out_dir}/${name}.cpp ${out_dir}/${name}.S ${out_dir}/${name}.bin)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ferroway-asset-codegen ${front_end} ${out_dir} ${name} ${accessor}
    DEPENDS ferroway-asset-codegen ${ARGN}
    COMMENT "Compressing ${front_end} into the asset bundle ${name}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()

file(GLOB_RECURSE ferroway_dist_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/*)
# The folder itself too: a file taken out of it changes no listed file's time, only the folder's.
ferroway_asset_bundle(ferroway_builtin_assets ${PROJECT_SOURCE_DIR}/dist ${FERROWAY_GEN_DIR}/config builtin_assets
                      ferroway::config::builtin_asset_bundle ${PROJECT_SOURCE_DIR}/dist ${ferroway_dist_files})
list(APPEND FERROWAY_GENERATED_CONFIG_SOURCES ${FERROWAY_GEN_DIR}/config/builtin_assets.cpp
     ${FERROWAY_GEN_DIR}/config/builtin_assets.S)
list(APPEND FERROWAY_GENERATED_CONFIG_DEPENDS ferroway_builtin_assets)
