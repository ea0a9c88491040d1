/*
 * Answers requests for the program's own scheme from a table of assets in memory.
 * register_asset_scheme gives the context a small heap copy of the span, and WebKit hands that
 * copy to serve_asset with each request. serve_asset resolves the path, gets the bytes and
 * finishes the request either with a response carrying length, type and headers or with a
 * not-found error. Each request must be finished one way or the other, or the page would keep
 * waiting for it.
 */
#include "hosts/window/scheme.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "hosts/window/messages.hpp"
#include "platform/log.hpp"
#include "platform/page_policy.hpp"

namespace tarnwick::hosts::window {
namespace {

using Table = std::span<const platform::Asset>;

// The content policy travels with every file of the UI, so it holds from the first byte of the page.
void add_security_headers(WebKitURISchemeResponse* response, const std::string& content_type) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(platform::kContentSecurityPolicy).c_str());
    // Holds WebKit to the declared Content-Type instead of letting it guess one from the bytes.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
}

void serve_asset(WebKitURISchemeRequest* request, gpointer table) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto resolved = platform::resolve_asset(*static_cast<const Table*>(table), path ? path : "/");
    // An unresolved path and an asset whose bytes cannot be had both leave this empty and share
    // the error below.
    std::optional<std::string> bytes = resolved ? platform::asset_bytes(*resolved->asset) : std::nullopt;
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    if (resolved->fallback) log::debug(msg::kTarget, msg::kAssetFallbackLog, path ? path : "");
    // Taken before the move on the next line, after which the length of the old string is no
    // longer reliable.
    auto size = static_cast<gint64>(bytes->size());
    auto* owned = new std::string(std::move(*bytes));  // released by the GBytes below
    // The GBytes points into the string without copying it. The stream holds its own reference, so
    // the string lives until WebKit has finished reading, which may be after this function
    // returns.
    GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    // Judged by the asset found, not by the path asked for, so a fallback is labelled as the file
    // really sent.
    const std::string content_type(platform::mime_type(resolved->asset->path));
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    add_security_headers(response, content_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the local references; the request and the stream keep what they still need.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::span<const platform::Asset> assets) {
    const std::string scheme(kScheme);
    // The span parameter ends with this call, so a copy goes on the heap and is deleted by the
    // callback when WebKit lets go of the handler. Only pointer and length are copied, not the
    // assets.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, new Table(assets),
                                           [](gpointer table) { delete static_cast<Table*>(table); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tarnwick::hosts::window
