// Decodes the 256 x 256 bundle icon into raw 8-bit RGBA rows (top to bottom) and writes the assembler
// file that embeds them, so the pixels lie in the program image and are referenced, never copied. The
// PNG file itself goes in beside them, for the tray, which hands the desktop a file: written as it
// is, it costs the start-up no encoding.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_icon ICON.png OUT.rgba OUT.S\n");
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!pixbuf) {
    std::fprintf(stderr, "gen_icon: %s\n", error->message);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width != 256 || height != 256 || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    std::fprintf(stderr, "gen_icon: %s must be 256 x 256 8-bit RGBA\n", argv[1]);
    return 1;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::ofstream rgba(argv[2], std::ios::binary);
  for (int y = 0; y < height; ++y) rgba.write(reinterpret_cast<const char*>(pixels + y * stride), width * 4);
  rgba.close();
  g_object_unref(pixbuf);

  std::ofstream as(argv[3]);
  as << "  .section .rodata\n  .balign 16\n  .globl ferroway_default_icon_rgba\n"
     << "  .type ferroway_default_icon_rgba, @object\nferroway_default_icon_rgba:\n"
     << "  .incbin \"" << argv[2]
     << "\"\n  .size ferroway_default_icon_rgba, . - ferroway_default_icon_rgba\n"
     << "  .globl ferroway_default_icon_png\n  .type ferroway_default_icon_png, @object\n"
     << "ferroway_default_icon_png:\n  .incbin \"" << argv[1] << "\"\nferroway_default_icon_png_end:\n"
     << "  .size ferroway_default_icon_png, . - ferroway_default_icon_png\n"
     << "  .balign 8\n  .globl ferroway_default_icon_png_size\n"
     << "  .type ferroway_default_icon_png_size, @object\nferroway_default_icon_png_size:\n"
     << "  .quad ferroway_default_icon_png_end - ferroway_default_icon_png\n"
     << "  .size ferroway_default_icon_png_size, 8\n"
     << "  .section .note.GNU-stack,\"\",@progbits\n";
  return rgba.good() && as.good() ? 0 : 1;
}
