#include "framework/bridge/channel.h"

#include <charconv>

#include "framework/bridge/page_link.h"
#include "framework/service.h"

namespace ferroway::framework {

Channel::Channel(std::uint64_t id, std::shared_ptr<bridge::PageLink> page)
    : state_(std::make_shared<State>()) {
  state_->id = id;
  state_->page = std::move(page);
}

std::uint64_t Channel::id() const {
  return state_->id;
}

void Channel::send(const nlohmann::json& message) const {
  if (!state_->page) return;
  const std::uint64_t index = state_->next_index.fetch_add(1);
  // A message written as JSON text by its sender keeps its key order.
  std::string data = answer_json_text(message).value_or(
      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  nlohmann::json envelope = {{"ch", state_->id}, {"i", index}};
  if (data.size() > kInlineChannelBytes) {
    envelope["fetch"] = state_->page->hold(std::move(data));
    state_->page->send(envelope.dump());
    return;
  }
  // The data is already JSON text: splice it in rather than parse it again.
  std::string text = envelope.dump();
  text.pop_back();
  text += ",\"data\":" + data + "}";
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
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return id;
}

}  // namespace ferroway::framework
