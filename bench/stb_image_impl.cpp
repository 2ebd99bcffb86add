// stb_image_impl.cpp -- the one compiled copy of stb_image, the decoder our TGA reader is measured against.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb/stb_image.h>
