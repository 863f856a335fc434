/*
 * Checks the page's request for a JSON object under `state` and stores that object's text
 * unparsed, so the page gets back exactly what it sent.
 */
#include "app/kept_page_state.h"

#include "json/codec.h"

namespace tessera {

Expected<void, std::string> KeptPageState::keep(std::string_view arguments) {
  auto members = json_object_member_views(arguments);
  if (!members) return unexpected(std::string("the page's state is not a JSON object"));
  const JsonMemberView* state = find_member(*members, "state");
  if (state == nullptr || state->text.empty() || state->text.front() != '{') {
    return unexpected(std::string("the page's state must be a JSON object under `state`"));
  }
  if (state->text.size() > kKeptPageStateLimit) return unexpected(std::string("the page's state is too large"));
  // Reached only after every check has passed, so a refused request leaves the earlier state in
  // place.
  json_.assign(state->text);
  return {};
}

}  // namespace tessera
