# The default window icon: decoded from the 256 x 256 bundle icon and embedded as raw RGBA, and the
# PNG file as it is beside it.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(gen_icon ${CMAKE_CURRENT_SOURCE_DIR}/icon/gen_icon.cpp)
target_link_libraries(gen_icon PRIVATE PkgConfig::GDK_PIXBUF)

set(icon_png ${PROJECT_SOURCE_DIR}/icons/ferroway/128x128@2x.png)
set(icon_rgba ${FERROWAY_GEN_DIR}/config/default_icon.rgba)
set(icon_asm ${FERROWAY_GEN_DIR}/config/default_icon.S)
add_custom_command(
  OUTPUT ${icon_rgba} ${icon_asm}
  COMMAND gen_icon ${icon_png} ${icon_rgba} ${icon_asm}
  DEPENDS gen_icon ${icon_png}
  COMMENT "Embedding the default window icon")
add_custom_target(ferroway_icon DEPENDS ${icon_rgba} ${icon_asm})
set_source_files_properties(${icon_asm} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${icon_rgba};${icon_png}")
list(APPEND FERROWAY_GENERATED_CONFIG_SOURCES ${icon_asm})
list(APPEND FERROWAY_GENERATED_CONFIG_DEPENDS ferroway_icon)
