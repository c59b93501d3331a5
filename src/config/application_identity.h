#pragma once

// The application identifier of the built-in configuration, for the pieces that need it without
// building the whole configuration (the Windows developer tool's scheme commands).

namespace ferroway::config {

inline constexpr const char* kApplicationIdentifier = "com.balvek.ferroway";

}  // namespace ferroway::config
