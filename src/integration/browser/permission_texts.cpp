/*
 * Builds the Spanish sentence of a permission prompt: the origin, then one verb phrase for each
 * wanted permission in the caller's order, joined like a spoken list.
 */
#include "integration/browser/permission_texts.h"

namespace ferroway::integration {
namespace {

const char* wish(Permission permission) {
  switch (permission) {
    case Permission::Location:
      return "conocer tu ubicación";
    case Permission::Camera:
      return "usar tu cámara";
    case Permission::Microphone:
      return "usar tu micrófono";
    case Permission::Screen:
      return "compartir tu pantalla";
    case Permission::Clipboard:
      return "ver el texto y las imágenes que copies en el portapapeles";
  }
  return "";
}

}  // namespace

std::string permission_prompt_text(const std::string& origin, const std::vector<Permission>& wanted) {
  std::string text = origin + " quiere ";
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // Of three wishes the second follows ", " and the third " y "; a single wish gets no joiner.
    if (i > 0) text += i + 1 == wanted.size() ? " y " : ", ";
    text += wish(wanted[i]);
  }
  return text;
}

}  // namespace ferroway::integration
