/*
 * Maps engine result codes to message identifiers by a linear search of a fixed table of 56 pairs,
 * returning kUnknownMessage for a code not listed, e.g. 530. UpdateGetError performs the same
 * lookup.
 */
#include <array>
#include <utility>

#include "engine/update.h"

namespace {

constexpr int kUnknownMessage = 10;

// Engine code -> message identifier, searched from the first entry.
constexpr std::array<std::pair<int, int>, 56> kCodeMessages{{
    {503, 11}, {504, 12}, {505, 13}, {506, 14}, {507, 15}, {508, 16}, {509, 17}, {510, 18},
    {511, 20}, {512, 21}, {513, 22}, {514, 23}, {515, 24}, {516, 25}, {517, 26}, {518, 27},
    {519, 28}, {520, 29}, {521, 73}, {522, 31}, {523, 32}, {556, 103}, {557, 104}, {558, 3},
    {524, 33}, {525, 34}, {526, 57}, {527, 35}, {529, 63}, {528, 62}, {531, 36}, {532, 37},
    {533, 38}, {534, 39}, {535, 40}, {536, 41}, {537, 42}, {538, 43}, {540, 44}, {539, 56},
    {541, 45}, {542, 46}, {543, 47}, {559, 101}, {544, 48}, {545, 49}, {546, 58}, {547, 50},
    {548, 51}, {549, 52}, {550, 53}, {551, 64}, {552, 60}, {553, 61}, {554, 54}, {555, 55},
}};

}  // namespace

// Returns a message identifier, not text; the first matching entry wins.
int UpdateStrError(int code) {
    for (const auto& [known, message] : kCodeMessages) {
        if (known == code) return message;
    }
    return kUnknownMessage;
}

int UpdateGetError(int code) { return UpdateStrError(code); }
