/*
 * Table-driven checks of two browser settings: which spell-checking languages follow from a list
 * of locale names, and which level the next zoom step reaches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/browser/spell_languages.h"
#include "integration/browser/zoom_steps.h"

namespace ferroway::integration {
namespace {

using Names = std::vector<std::string>;

TEST(SpellCheckingLanguages, TakesEachLanguageOfTheLocaleOnce) {
  // The first name of a language wins and later ones are dropped: en_US.UTF-8 loses its encoding
  // and gives en_US, then en adds nothing. With de before de_AT, the plain de stays.
  const struct {
    Names locale;
    Names languages;
  } cases[] = {
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US"}},
      {{"es_ES.UTF-8@euro", "es_ES", "es", "en_GB", "en", "C"}, {"es_ES", "en_GB"}},
      {{"de", "de_AT"}, {"de"}},
      {{"ast_ES.UTF-8", "ast"}, {"ast_ES"}},
      {{"C.UTF-8", "C", "POSIX"}, {}},
      {{"", "e", "EN_us", "en_usa", "english"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(spell_checking_languages(c.locale), c.languages) << c.locale[0];
}

TEST(ZoomSteps, StepFromAnyLevelAndStopAtTheEnds) {
  EXPECT_DOUBLE_EQ(zoom_in(1.0), 1.1);
  EXPECT_DOUBLE_EQ(zoom_in(zoom_in(1.0)), 1.25);
  EXPECT_DOUBLE_EQ(zoom_out(1.0), 0.9);
  EXPECT_DOUBLE_EQ(zoom_in(1.0999999), 1.25);  // a hair off a step counts as that step
  // 1.17 lies between the steps 1.1 and 1.25, so each direction goes to its nearest neighbour.
  EXPECT_DOUBLE_EQ(zoom_in(1.17), 1.25);
  EXPECT_DOUBLE_EQ(zoom_out(1.17), 1.1);
  EXPECT_DOUBLE_EQ(zoom_in(5.0), 5.0);
  EXPECT_DOUBLE_EQ(zoom_out(0.25), 0.25);
  EXPECT_DOUBLE_EQ(zoom_out(0.1), 0.25);
}

}  // namespace
}  // namespace ferroway::integration
