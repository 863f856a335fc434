/*
 * Answers the web view's requests for the app's own scheme from the compiled-in packs. Each
 * request's address is mapped to an asset path, the asset is inflated whole, and the bytes go back
 * with the headers that the page's security depends on. An unknown address or a damaged asset ends
 * the request with an error instead of a response.
 */
#include "app/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <memory>

#include "app/mime_types.h"
#include "app/uri_policy.h"

namespace tessera {
namespace {

struct AssetServer {
  std::string content_security_policy;
  std::vector<ServedPack> packs;

  const PackedAsset* find(const std::string& path) const { return find_served_asset(packs, path); }
};

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<const AssetServer*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = app_asset_path(uri != nullptr ? uri : "");
  const PackedAsset* asset = path ? server.find(*path) : nullptr;
  // An address that app_asset_path refuses and a path that no pack holds end in the same answer.
  if (asset == nullptr) return fail(request, G_IO_ERROR_NOT_FOUND, std::string("not found: ") + (uri ? uri : ""));
  auto bytes = inflate_asset(*asset);
  if (!bytes) return fail(request, G_IO_ERROR_FAILED, bytes.error());

  const std::string content_type(content_type_for(asset->path));
  const gsize size = bytes->size();
  // Copies the bytes, so the response can still be read after `bytes` is gone. The stream then
  // holds its own reference to the body, and the response one to the stream, which is why both are
  // released here.
  GBytes* body = g_bytes_new(bytes->data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // Setting headers replaces them all, so the content type goes in both ways.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", server.content_security_policy.c_str());
  // Stops the web view from guessing another type, so a wrong content type would make scripts or
  // styles fail to load.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void forget_server(gpointer data) { delete static_cast<AssetServer*>(data); }

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::string content_security_policy,
                           std::vector<ServedPack> packs) {
  // The web context owns the server from here on and calls forget_server when it drops the scheme;
  // requests only borrow it.
  auto* server = new AssetServer{std::move(content_security_policy), std::move(packs)};
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve, server, forget_server);
}

}  // namespace tessera
