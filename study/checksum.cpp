// checksum.cpp -- the world checksum and dump, value by value.
#include "study/checksum.h"

#include <cinttypes>
#include <cstring>
#include <type_traits>

#include "world/world_values.h"

uint64_t WorldChecksum() {
    // FNV-1a taken a value at a time rather than a byte at a time: a quarter of the steps for the same
    // world, and any one changed bit still changes the sum. Values go in as their bits: two worlds agree
    // only if every float agrees to the bit.
    uint64_t hash = 14695981039346656037ull;
    VisitWorld([&hash](const char*, int, auto value) {
        static_assert(sizeof value <= sizeof(uint32_t), "the world's values are 32 bits or fewer");
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        hash = (hash ^ bits) * 1099511628211ull;
    });
    return hash;
}

void DumpWorld(FILE* out) {
    VisitWorld([out](const char* name, int index, auto value) {
        if constexpr (std::is_floating_point_v<decltype(value)>) {
            std::fprintf(out, "%s[%d] %a (%.9g)\n", name, index, static_cast<double>(value),
                         static_cast<double>(value));
        } else {
            std::fprintf(out, "%s[%d] %" PRId64 "\n", name, index, static_cast<int64_t>(value));
        }
    });
}
