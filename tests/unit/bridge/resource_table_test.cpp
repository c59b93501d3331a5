/*
 * Checks that a resource id opens the record it was issued for and stops working once that record
 * has left the table. The first test drives a bare ResourceTable with two kinds of record. The
 * page tests go through bridge calls instead: the fixture's put command adds a record to the table
 * in its call context, and the returned id is then passed to the resources close command, from the
 * same document or from the next one.
 */
#include "framework/bridge/resource_table.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "unit/bridge/bridge_fixture.h"

namespace ferroway::framework {
namespace {

struct Offer : Resource {
  std::string version;
  explicit Offer(std::string v) : version(std::move(v)) {}
};
struct Package : Resource {
  // close() writes through this pointer without checking it, so it must be set before the record
  // is closed, and the flag it points to must still exist then.
  bool* closed = nullptr;
  void close() override { *closed = true; }
};

TEST(ResourceTable, HandlesNameTheirRecordAndKind) {
  ResourceTable table;
  const ResourceId offer = table.add(std::make_shared<Offer>("1.2.0"));
  bool closed = false;
  auto package = std::make_shared<Package>();
  package->closed = &closed;
  const ResourceId pkg = table.add(package);
  EXPECT_NE(offer, pkg);

  auto got = table.get<Offer>(offer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ((*got)->version, "1.2.0");

  // The id is live but belongs to an Offer. Asking for the wrong type gives the same message as
  // the unknown id 999.
  auto wrong_kind = table.get<Package>(offer);
  ASSERT_FALSE(wrong_kind.ok());
  EXPECT_EQ(wrong_kind.error().message, "The resource id " + std::to_string(offer) + " is invalid.");
  EXPECT_EQ(table.get<Offer>(999).error().message, "The resource id 999 is invalid.");

  ASSERT_TRUE(table.close(pkg).ok());
  EXPECT_TRUE(closed);
  EXPECT_EQ(table.close(pkg).error().message, "The resource id " + std::to_string(pkg) + " is invalid.");

  auto taken = table.take<Offer>(offer);
  ASSERT_TRUE(taken.ok());
  EXPECT_FALSE(table.contains(offer));
  // Numbers are not reused: an old handle never names a newer record.
  EXPECT_GT(table.add(std::make_shared<Offer>("2.0.0")), pkg);
}

using bridge::testing::BridgeFixture;
class PageResources : public BridgeFixture {
 protected:
  PageResources() {
    Service store;
    store.name = "store";
    store.commands["put"] = [](const nlohmann::json&, CommandContext& context) -> CommandResult {
      return nlohmann::json(context.resources->add(std::make_shared<Offer>("x")));
    };
    services["store"] = std::move(store);
  }
};

TEST_F(PageResources, EachDocumentHasItsOwnTable) {
  const auto rid = call("plugin:store|put", {}, "fwlocal://localhost/", "main", 1).value.get<ResourceId>();
  // The same document closes it once; the second time it is gone.
  auto closed = call("plugin:resources|close", {{"rid", rid}}, "fwlocal://localhost/", "main", 1);
  EXPECT_TRUE(closed.ok);
  auto again = call("plugin:resources|close", {{"rid", rid}}, "fwlocal://localhost/", "main", 1);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "The resource id " + std::to_string(rid) + " is invalid.");

  // A handle of the previous document means nothing to the next one.
  const auto old = call("plugin:store|put", {}, "fwlocal://localhost/", "main", 1).value.get<ResourceId>();
  // Only the last argument differs from the call that made the handle, 2 instead of 1, so the
  // refusal comes from the change of document.
  auto next = call("plugin:resources|close", {{"rid", old}}, "fwlocal://localhost/", "main", 2);
  EXPECT_FALSE(next.ok);
  EXPECT_EQ(next.value, "The resource id " + std::to_string(old) + " is invalid.");
}

TEST_F(PageResources, CloseArgumentsAreChecked) {
  EXPECT_EQ(call("plugin:resources|close").value, "command close missing required key rid");
  // A numeric string is not converted to an id. Only the start of the message is compared, which
  // leaves the detail after the colon free to change.
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", "1"}})
                  .value.get<std::string>()
                  .starts_with("invalid args `rid` for command `close`: "));
}

}  // namespace
}  // namespace ferroway::framework
