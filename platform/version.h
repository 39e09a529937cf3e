/*
 * Keeps the version text in one inline constant for includers.
 */
#pragma once

namespace host {
inline constexpr const char* kVersion = "0.1.0";
}
