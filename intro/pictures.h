// The two halves of the current picture, owned by the scene script.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace intro {

constexpr int kPictureWidth = 360;
constexpr int kHalfRows = 120;
constexpr std::uint16_t kHalfSize = kPictureWidth * kHalfRows;  // 43200

// Picture rows 0-119 and 120-239, 360 bytes a row.
extern pc::FarPtr PicTop;
extern pc::FarPtr PicBottom;

}  // namespace intro
