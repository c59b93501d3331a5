#pragma once

// Spell-checking in the page's editable fields, in the languages of the user's locale, with the
// engine's spell-checker (and the dictionaries installed for it); its suggestions head the context
// menu of a misspelt word.

#include <webkit2/webkit2.h>

namespace ferroway::platform::gtk {

// With no language to check (the "C" locale), off. The engine tells running web processes.
void enable_spell_checking(WebKitWebContext* context);

// The same once view has finished its first load (or failed it). Loading a dictionary holds the
// main thread for a good while (a few hundred ms for one hunspell dictionary on a busy machine),
// which before the first load would hold the page back; nobody types into a page that is not there.
void enable_spell_checking_after_first_load(WebKitWebContext* context, WebKitWebView* view);

}  // namespace ferroway::platform::gtk
