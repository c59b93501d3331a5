#pragma once

// A bundle built in memory from a few files, the way the build step builds the real one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/bundle_builder.h"

namespace ferroway::test_support {

struct FixtureBundle {
  codegen::BuiltBundle built;
  std::unique_ptr<codegen::BundleView> view;

  explicit FixtureBundle(std::vector<codegen::SourceFile> files) {
    auto result = codegen::build_bundle(std::move(files), 5);
    EXPECT_TRUE(result.ok());
    built = std::move(*result);
    view = codegen::view_bundle(built);
  }
  const config::AssetBundle& bundle() const { return view->bundle; }

  // Overwrites the stored bytes of key with a stream no decoder accepts.
  void damage(const std::string& key) {
    for (const auto& e : built.slots) {
      if (e.key == key) {
        for (std::uint32_t i = 0; i < e.stored_size; ++i) built.blob[e.offset + i] = '\xff';
      }
    }
  }
};

}  // namespace ferroway::test_support
