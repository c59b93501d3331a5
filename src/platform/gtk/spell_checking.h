#pragma once

// Spell-checking in the page's editable fields, in the languages of the user's locale, with the
// engine's spell-checker (and the dictionaries installed for it); its suggestions head the context
// menu of a misspelt word.

#include <webkit2/webkit2.h>

namespace ferroway::platform::gtk {

// Must run before the first web process starts. With no language to check (the "C" locale), off.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace ferroway::platform::gtk
