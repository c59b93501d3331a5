#pragma once

// Content-type recognition from leading bytes (magic numbers) of common image, font, media, archive
// and document formats. Text formats other than XML are not recognised: they have no signature.

#include <optional>
#include <string_view>

namespace ferroway {

std::optional<std::string_view> sniff_content_type(std::string_view bytes);

}  // namespace ferroway
