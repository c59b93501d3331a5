#pragma once

namespace ferroway::build {

// The packaging-kind marker linked into the program: FERROWAY_PACKAGE_KIND, except in the Debian
// package's program ("deb"), which the main build links from the same libraries with a marker of its
// own, so that the package ships what the tests ran on without compiling the tree again.
const char* package_kind();

}  // namespace ferroway::build
