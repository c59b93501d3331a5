#include "framework/bridge/bridge.h"

#include "framework/bridge/args.h"
#include "framework/bridge/page_call.h"
#include "framework/bridge/texts.h"

namespace ferroway::framework::bridge {
namespace {

std::string json_text(const nlohmann::json& value) {
  if (auto text = answer_json_text(value)) return std::move(*text);
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void reject(const PageReply& reply, const std::string& message) {
  reply(false, json_text(message));
}

}  // namespace

Bridge::Bridge(BridgeSetup setup)
    : setup_(std::move(setup)), events_(setup_.events ? setup_.events : std::make_shared<EventBus>()) {
  if (setup_.host)
    setup_.host->set_commit_listener([this](const PageAddress& page) { document_committed(page); });
}

Bridge::~Bridge() {
  if (setup_.host) setup_.host->set_commit_listener(nullptr);
}

void Bridge::document_committed(const PageAddress& committed) {
  events_->drop_replaced(committed);
  const auto it = pages_.find(committed.webview_label);
  if (it == pages_.end() || !it->second || it->second->address().document >= committed.document) return;
  it->second->close();
  pages_.erase(it);
}

void Bridge::add_core_service(Service service) {
  std::string name = service.name;
  core_.insert_or_assign(std::move(name), std::move(service));
}

const Service* Bridge::find_service(std::string_view name) const {
  const auto it = core_.find(name);
  if (it != core_.end()) return &it->second;
  return setup_.services ? setup_.services(name) : nullptr;
}

std::shared_ptr<PageLink> Bridge::page_for(const PageMessage& message) {
  auto& link = pages_[message.webview_label];
  if (!link || link->address().document != message.document ||
      link->address().window_label != message.window_label) {
    // A message of a newer document means the old one is gone with its handles and listeners.
    PageAddress address{message.window_label, message.webview_label, message.document};
    if (link && link->address().document < message.document) {
      events_->drop_replaced(address);
      link->close();
    }
    link = std::make_shared<PageLink>(std::move(address), setup_.host);
  }
  return link;
}

void Bridge::handle(PageMessage message, PageReply reply) {
  // 1. Decode: anything but a well-formed call is refused before any check.
  auto call = decode_page_call(message.body);
  if (!call) return reject(reply, call.error().message);
  auto page = page_for(message);

  Caller caller{message.window_label, message.webview_label, message.sender_url};

  // 2. The bridge's own channel fetch needs no grant: it only returns what the shell already decided
  //    to send to this very document. A denial in the table still holds for it.
  if (call->command == kFetchChannelDataCommand) {
    if (setup_.denied && setup_.denied(call->command, caller)) {
      return reject(reply, texts::not_allowed_by_acl(call->command));
    }
    auto id = args::required<std::uint64_t>(call->args, "id", "fetch_channel_data");
    if (!id) return reject(reply, id.error().message);
    auto data = page->fetch(*id);
    if (!data) return reject(reply, "channel data " + std::to_string(*id) + " not found");
    return reply(true, *data);
  }

  // 3. The permission table, by window, web view and the page URL the backend saw.
  auto scope = setup_.acl ? setup_.acl(call->command, caller)
                          : Result<CommandScope>(Error{texts::not_allowed_by_acl(call->command)});
  if (!scope) return reject(reply, scope.error().message);

  // 4. The service, then its command.
  const auto name = split_command_name(call->command);
  if (!name) return reject(reply, texts::not_allowed_by_acl(call->command));
  const Service* service = find_service(name->service);
  if (!service) return reject(reply, texts::plugin_not_found(name->service));
  const auto command = service->commands.find(name->command);
  if (command == service->commands.end()) return reject(reply, texts::command_not_found(name->command));

  // 5. Run it on a worker; settle the page's call on the main thread.
  CommandContext context;
  context.app = setup_.app;
  context.window_label = message.window_label;
  context.webview_label = message.webview_label;
  context.page_url = std::move(message.sender_url);
  context.local = is_local_page(context.page_url);
  context.scope = std::move(*scope);
  context.resources = page->resources();
  context.page = std::move(page);
  // The task takes the reply; a runner that refuses the task leaves this copy to answer.
  PageReply if_refused = service->runner ? reply : PageReply();
  auto task = [fn = command->second, args = std::move(call->args), context = std::move(context),
               reply = std::move(reply), post_main = setup_.post_main]() mutable {
    // Commands answer errors as values; a stray exception still settles the call instead of
    // taking the worker down.
    CommandResult result = Error{"command failed"};
    try {
      result = fn(args, context);
    } catch (const std::exception& e) {
      result = Error{e.what()};
    }
    const bool ok = result.ok();
    std::string text = ok ? json_text(result.value()) : json_text(result.error().message);
    post_main([reply = std::move(reply), ok, text = std::move(text)] { reply(ok, text); });
  };
  if (service->runner) {
    if (auto started = service->runner(std::move(task)); !started)
      reject(if_refused, started.error().message);
  } else {
    setup_.spawn(std::move(task));
  }
}

}  // namespace ferroway::framework::bridge
