#pragma once
// The PNG images compiled into the program (generated table).

#include <cstddef>

struct EmbeddedImage
{
    const char* name;
    const unsigned char* data;
    size_t size;
};

extern const EmbeddedImage g_embeddedImages[];
extern const size_t g_embeddedImageCount;
