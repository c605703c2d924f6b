// The raster canvas through libpng.
#include <png.h>

#include <csetjmp>

#include "output/raster_canvas.h"

bool write_png(FILE* f, const RasterCanvas& canvas) {
    std::vector<png_bytep> rows(static_cast<size_t>(canvas.height()));
    const uint8_t* base = canvas.pixels().data();
    for (int y = 0; y < canvas.height(); ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(base + static_cast<size_t>(y) * canvas.width() * 3);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors by a jump back here; nothing with a destructor
    // is created between this point and the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()), static_cast<png_uint_32>(canvas.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
