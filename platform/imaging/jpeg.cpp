// JPEG through libjpeg-turbo: greyscale pictures come in as indexes with a
// grey ramp, colour pictures (YCbCr, RGB, CMYK) as true colour. Written as
// baseline colour JPEG at the given quality.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec.h"
#include "imaging/jpeg_trap.h"

int DecodeJpeg(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return kImageNotFormat;
  jpeg_decompress_struct info;
  JpegTrap trap;
  info.err = JpegTrapSet(trap);
  std::vector<uint8_t> row;
  int result = kImageOk;
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    return kImageBadData;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return kImageBadData;
  }
  const bool grey = info.num_components == 1;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (!grey && info.num_components != 3 && !cmyk) {
    jpeg_destroy_decompress(&info);
    return kImageBadData;
  }
  result = CheckPictureSize(info.image_width, info.image_height);
  // Huffman coding spends at least one bit on every 8 x 8 block: a size
  // the file cannot fill is refused before memory is taken for it.
  if (result == kImageOk && !info.arith_code && uint64_t(info.image_width) * info.image_height > uint64_t(size) * 8 * 64)
    result = kImageBadData;
  if (result != kImageOk) {
    jpeg_destroy_decompress(&info);
    return result;
  }
  pic.width = info.image_width;
  pic.height = info.image_height;
  pic.fileBits = grey ? 8 : 24;
  pic.indexed = grey;
  pic.colors = grey ? 256 : 0;
  if (headerOnly) {
    jpeg_destroy_decompress(&info);
    return kImageOk;
  }
  if (grey) GreyPalette(pic, 256);
  info.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGR);
  result = AllocPicture(pic, pic.width, pic.height, grey);
  if (result != kImageOk) {
    jpeg_destroy_decompress(&info);
    return result;
  }
  row.resize(size_t(pic.width) * 4);
  jpeg_start_decompress(&info);
  const size_t outRow = size_t(pic.width) * pic.BytesPerPixel();
  while (info.output_scanline < info.output_height) {
    uint32_t y = info.output_scanline;
    JSAMPROW rows[1] = {cmyk ? row.data() : pic.pixels.data() + y * outRow};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      trap.cut = true;
      break;
    }
    if (cmyk) {
      // Adobe writes inverted CMYK: each stored value is 255 - ink.
      uint8_t* out = pic.pixels.data() + y * outRow;
      for (uint32_t x = 0; x < pic.width; ++x) {
        const uint8_t* s = row.data() + 4 * x;
        uint32_t k = s[3];
        out[3 * x] = uint8_t(s[2] * k / 255);
        out[3 * x + 1] = uint8_t(s[1] * k / 255);
        out[3 * x + 2] = uint8_t(s[0] * k / 255);
      }
    }
  }
  // Data that ends without an end marker is whole only when every scan came.
  if (trap.ended && JpegScansMissing(info)) trap.cut = true;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return trap.cut ? kImageBadData : kImageOk;
}

int EncodeJpeg(const Picture& pic, int quality, ByteBuffer& out) {
  if (pic.width > 65500 || pic.height > 65500) return kImageTooBig;
  const int q = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
  std::vector<uint8_t> row(size_t(pic.width) * 3);
  jpeg_compress_struct info;
  JpegTrap trap;
  info.err = JpegTrapSet(trap);
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return kImageWrite;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &bufferSize);
  info.image_width = pic.width;
  info.image_height = pic.height;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, q, TRUE);
  // Palette pictures change colour from pixel to pixel: from quality 90 on
  // chroma keeps full resolution.
  if (q >= 90) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint8_t* src = pic.pixels.data() + size_t(info.next_scanline) * pic.width * pic.BytesPerPixel();
    if (pic.indexed) {
      for (uint32_t x = 0; x < pic.width; ++x) {
        row[3 * x] = pic.palette[src[x]][2];
        row[3 * x + 1] = pic.palette[src[x]][1];
        row[3 * x + 2] = pic.palette[src[x]][0];
      }
    } else {
      std::memcpy(row.data(), src, row.size());
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + bufferSize);
  std::free(buffer);
  return kImageOk;
}
