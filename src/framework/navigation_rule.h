#pragma once

// Which top-level navigations a web view may make. Documents of the local asset origin run with every
// grant of the permission table, so only the shell itself, or a document that is already of that
// origin, may open one; otherwise any page could show the bundled front end on input of its choosing
// (in the query and fragment) with those grants.

#include <string_view>

namespace ferroway::framework {

// True when the URL has the local asset scheme, whatever its host (one that does not parse is not).
bool is_local_scheme_url(std::string_view url);

// A page-made top-level navigation from the document at from_url (empty when nothing has committed
// yet) to to_url, redirects included. Navigations the shell starts itself are not asked.
bool is_navigation_allowed(std::string_view from_url, std::string_view to_url);

}  // namespace ferroway::framework
