#include "features/connectivity/probe.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shared/json/write.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::connectivity {
namespace {

using auth_error::NetworkErrorKind;

constexpr std::chrono::seconds kProbeTimeout{10};

std::string_view message(NetworkErrorKind k) {
    switch (k) {
        case NetworkErrorKind::Timeout: return "接続がタイムアウトしました。ネットワーク接続が遅いか、サーバーが応答していません。";
        case NetworkErrorKind::DnsResolutionFailed: return "DNS解決に失敗しました。インターネット接続またはDNS設定を確認してください。";
        case NetworkErrorKind::ConnectionFailed: return "サーバーに接続できません。インターネット接続を確認してください。";
        case NetworkErrorKind::RequestFailed: return "リクエストの送信に失敗しました。ネットワーク設定を確認してください。";
        case NetworkErrorKind::Unknown: return "不明なネットワークエラーが発生しました。";
    }
    return "不明なネットワークエラーが発生しました。";
}

}  // namespace

std::vector<std::string> probe_urls(const platform::Env& env) {
    std::vector<std::string> urls;
    if (auto configured = env.get("TARNWICK_PROBE_URLS"); configured && !configured->empty()) {
        std::string_view rest = *configured;
        while (!rest.empty()) {
            auto comma = rest.find(',');
            auto item = rest.substr(0, comma);
            while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
            if (!item.empty()) urls.emplace_back(item);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        if (!urls.empty()) return urls;
    }
    return {"https://www.google.com", "https://accounts.google.com", "https://www.googleapis.com"};
}

NetworkErrorKind classify(const http::Failure& failure) {
    switch (failure.kind) {
        case http::FailureKind::timeout: return NetworkErrorKind::Timeout;
        case http::FailureKind::connect: {
            // libcurl words a failed name lookup "Could not resolve host"; other stacks say "dns".
            const auto& t = failure.message;
            bool dns = t.find("dns") != std::string::npos || t.find("DNS") != std::string::npos ||
                       t.find("resolve") != std::string::npos;
            return dns ? NetworkErrorKind::DnsResolutionFailed : NetworkErrorKind::ConnectionFailed;
        }
        case http::FailureKind::builder: return NetworkErrorKind::RequestFailed;
        default: return NetworkErrorKind::Unknown;
    }
}

std::expected<NetworkStatus, std::string> check(platform::Context& ctx) {
    // No user agent and no other headers: a probe only asks whether the origin answers. Each probe has 10
    // seconds (a shorter limit set for tests wins).
    auto timeout = std::min<std::chrono::milliseconds>(kProbeTimeout, ctx.http.timeout);
    auto client = http::Client::create({"", timeout, ctx.http.extra_ca_file});
    if (!client) return std::unexpected(fmt::format("HTTPクライアントの作成に失敗: {}", client.error()));
    NetworkStatus status;
    for (const auto& url : probe_urls(ctx.env)) {
        ++status.total;
        auto sent = client->send({http::Method::head, url, {}, std::nullopt});
        if (!sent) status.errors.push_back({url, classify(sent.error()), sent.error().message});
        else if (sent->status >= 200 && sent->status <= 299) ++status.successful;
    }
    status.last_check = ctx.clock.now();
    return status;
}

Json to_json(const NetworkStatus& s) {
    Json j = Json::object();
    j["is_online"] = s.successful >= 1;
    j["connectivity_status"] = s.successful == s.total ? "Online" : s.successful >= 1 ? "PartiallyOnline" : "Offline";
    j["successful_connections"] = s.successful;
    j["total_tests"] = s.total;
    Json errors = Json::array();
    for (const auto& e : s.errors)
        errors.push_back({{"url", e.url},
                          {"error_type", json::write(e.kind)},
                          {"message", message(e.kind)},
                          {"technical_details", e.technical_details}});
    j["errors"] = std::move(errors);
    j["last_check"] = rfc3339::format_utc_z(s.last_check);
    return j;
}

}  // namespace tarnwick::features::connectivity
