// Reading release manifests, and the summary a page receives for an offer.

#include <gtest/gtest.h>

#include "base/outside_json.h"
#include "integration/updater/release_manifest.h"
#include "integration/updater/update_offer.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

// Joins the two reading stages into one Result. A text that gives no document at all is reported
// as "not JSON", which keeps it apart from the errors of read_release_manifest.
Result<ReleaseManifest> read(const std::string& text) {
  const auto document = parse_manifest_document(text);
  if (!document) return Error{"not JSON"};
  return read_release_manifest(*document);
}

TEST(ReleaseManifest, ReadsBothForms) {
  // One document covers several conversions: both leading v's are dropped from the version, the
  // offset -05:00 becomes -5 * 60 = -300 minutes, the space in the address is encoded as %20, and
  // the unlisted key "extra" is ignored.
  const auto flat = read(R"({"version":"vv1.2.0","notes":"n","pub_date":"2024-03-01T10:00:00-05:00",
                             "url":"https://d.example/a b","signature":"s","extra":[1]})");
  ASSERT_TRUE(flat.ok()) << flat.error().message;
  EXPECT_EQ(to_string(flat->version), "1.2.0");
  EXPECT_EQ(flat->notes, "n");
  EXPECT_EQ(flat->pub_date->offset_minutes, -300);
  EXPECT_FALSE(flat->platforms);
  EXPECT_EQ(flat->flat->url, "https://d.example/a%20b");

  // Here "name" stands in for "version", and the address and signature sit under a platform key
  // instead of at the top level.
  const auto per_platform =
      read(R"({"name":"2.0.0","platforms":{"linux-x86_64":{"url":"https://l/","signature":"t"}}})");
  ASSERT_TRUE(per_platform.ok()) << per_platform.error().message;
  EXPECT_EQ(per_platform->platforms->at("linux-x86_64").signature, "t");
}

TEST(ReleaseManifest, Refusals) {
  struct Case {
    const char* text;
    std::string error;
  };
  // "name" and "version" fill the same field, so giving both counts as a duplicate even though the
  // keys differ. A missing address or signature is worded by form: the flat form says that it is
  // not set, while an entry under "platforms" reports a missing field.
  const std::vector<Case> cases = {
      {R"({"url":"https://a/","signature":"s"})", texts::missing_field("version")},
      {R"({"version":"1.0.0","version":"1.0.1","url":"https://a/","signature":"s"})",
       texts::duplicate_field("version")},
      {R"({"version":"1.0.0","name":"1.0.1","url":"https://a/","signature":"s"})",
       texts::duplicate_field("version")},
      {R"({"version":"1.0.0","url":"https://a/","url":"https://b/","signature":"s"})",
       texts::duplicate_field("url")},
      {R"({"version":"1.0.0","platforms":{"k":{"url":"https://a/","signature":"s","signature":"t"}}})",
       texts::duplicate_field("signature")},
      {R"({"version":"1.0.0","platforms":{"k":{"url":"https://a/"}}})", texts::missing_field("signature")},
      {R"({"version":"1.0.0","platforms":{"k":{"signature":"s"}}})", texts::missing_field("url")},
      {R"({"version":"1.0.0","signature":"s"})", std::string(texts::kUrlNotSet)},
      {R"({"version":"1.0.0","url":"https://a/"})", std::string(texts::kSignatureNotSet)},
      {R"({"version":"1.0.0","url":"/rel","signature":"s"})", std::string(texts::kRelativeUrl)},
      {R"({"version":1,"url":"https://a/","signature":"s"})", "invalid type: integer `1`, expected a string"},
      {R"([1])", "invalid type: sequence, expected struct RemoteRelease"},
  };
  // A document nested beyond the bound for outside JSON is no manifest, however valid the rest.
  const std::string deep = R"({"version":"9.0.0","url":"https://a/","signature":"s","x":)" +
                           std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']') + "}";
  // The outer object adds one level to the kMaxJsonNesting arrays, so the text is just one level
  // too deep. The message has to come from read_release_manifest, because an empty document would
  // have been reported as "not JSON" by the helper.
  const auto refused = read(deep);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, kJsonNestedTooDeeply);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto manifest = read(c.text);
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error().message, c.error);
  }
  // Keys the manifest does not list may repeat, and an unknown platform key may repeat too.
  EXPECT_TRUE(read(R"({"version":"1.0.0","x":1,"x":2,"url":"https://a/","signature":"s"})").ok());
  // The version and date parsers' own descriptions.
  EXPECT_FALSE(read(R"({"version":"1.0","url":"https://a/","signature":"s"})").ok());
  // Month 13 has the right shape but is out of range. Only the prefix is compared below, as the
  // rest is the date parser's own wording.
  const auto date =
      read(R"({"version":"1.0.0","pub_date":"2024-13-01T00:00:00Z","url":"https://a/","signature":"s"})");
  ASSERT_FALSE(date.ok());
  EXPECT_TRUE(date.error().message.starts_with("invalid value for `pub_date`: ")) << date.error().message;
  // Empty and truncated texts fail in the first stage already and give no document, so there is no
  // error text to compare.
  EXPECT_FALSE(parse_manifest_document(""));
  EXPECT_FALSE(parse_manifest_document("{\"version\":"));
}

TEST(OfferSummary, KeysInOrderAndTheDateRule) {
  UpdateOffer offer;
  offer.current_version = "0.1.0";
  offer.version = "0.2.0";
  offer.notes = "n";
  // An ordered document keeps "z" before "a"; the plain json type would sort the keys, and the
  // exact string below would not match.
  offer.raw_json = nlohmann::ordered_json::parse(R"({"z":1,"a":2})");
  // In the summary .500 is shortened to .5 and a zero offset is written as Z.
  offer.date = *parse_rfc3339("2024-03-01T10:00:00.500+00:00");
  EXPECT_EQ(*offer_summary(7, offer),
            R"({"rid":7,"currentVersion":"0.1.0","version":"0.2.0","date":"2024-03-01T10:00:00.5Z",)"
            R"("body":"n","rawJson":{"z":1,"a":2}})");
  // An offset other than zero is kept as it is instead of being converted to UTC, and a time
  // without a fraction gets none.
  offer.date = *parse_rfc3339("2024-03-01T10:00:00-05:00");
  EXPECT_NE(offer_summary(7, offer)->find(R"("date":"2024-03-01T10:00:00-05:00")"), std::string::npos);
  // RFC 3339 has room for four year digits only. The summary as a whole has to fail here rather
  // than leave the date out or write five digits.
  offer.date->year = 10000;
  const auto failed = offer_summary(7, offer);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, texts::kDateFormat);
}

}  // namespace
}  // namespace ferroway::integration::updater
