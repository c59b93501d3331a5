/*
 * Sends a channel's JSON messages to its page, each with an index the bridge script uses to put
 * them in order. Copies of a channel share one state and so draw from the same counter. send turns
 * a value into text, and send_text wraps that text in an envelope, inline or as an id to fetch.
 * Going the other way, parse_channel_reference reads a channel number out of a page's argument.
 */
#include "framework/bridge/channel.h"

#include <charconv>

#include "framework/bridge/page_link.h"
#include "framework/service.h"

namespace ferroway::framework {
namespace {

void append_number(std::string& text, std::uint64_t number) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(digits, end);
}

}  // namespace

Channel::Channel(std::uint64_t id, std::shared_ptr<bridge::PageLink> page)
    : state_(std::make_shared<State>()) {
  state_->id = id;
  state_->page = std::move(page);
}

std::uint64_t Channel::id() const {
  return state_->id;
}

void Channel::send(const nlohmann::json& message) const {
  // A message written as JSON text by its sender keeps its key order.
  if (auto text = answer_json_text(message)) return send_text(*text);
  send_text(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Channel::send_text(std::string_view json_text) const {
  if (!state_->page) return;
  const std::uint64_t index = state_->next_index.fetch_add(1);
  if (json_text.size() > kInlineChannelBytes) {
    // hold stores the text while the envelope is being built, so it is there before the page
    // learns the id to fetch.
    const nlohmann::json envelope = {
        {"ch", state_->id}, {"i", index}, {"fetch", state_->page->hold(std::string(json_text))}};
    state_->page->send(envelope.dump());
    return;
  }
  // {"ch":N,"i":I,"data":...}, written directly: the data is JSON text already.
  std::string text;
  text.reserve(json_text.size() + 64);
  text.append(R"({"ch":)");
  append_number(text, state_->id);
  text.append(R"(,"i":)");
  append_number(text, index);
  text.append(R"(,"data":)").append(json_text).push_back('}');
  state_->page->send(std::move(text));
}

std::optional<std::uint64_t> parse_channel_reference(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  const char* first = text.data() + kChannelPrefix.size();
  const char* last = text.data() + text.size();
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(first, last, id);
  // The whole rest must be digits that fit 64 bits: "__fw_channel__:12" gives 12, while "12x"
  // after the prefix, nothing after it, or an overflowing number is no reference.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return id;
}

}  // namespace ferroway::framework
